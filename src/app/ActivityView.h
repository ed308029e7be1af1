#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace quillby {

class ActivityListModel;
class AppModel;
class LazyListView;
class PlainButton;

// The Activity page: the saving status and the totals kept over the notes changed in the last two weeks by
// day, or the line that says why there are none. Drawn from the main window's model; main thread.
class ActivityView : public QWidget {
    Q_OBJECT

public:
    static inline const QString seeWhyLabel = QStringLiteral("See why");
    static inline const QString problemLead =
        QStringLiteral("The history could not be read. Your computer answered: ");
    static inline const QString noChanges =
        QStringLiteral("No note has changed in the last two weeks. A note you change in Bear shows here as "
                       "soon as it is saved.");

    explicit ActivityView(AppModel& model, QWidget* parent = nullptr);

    // Brings the page up to the model; the main window calls it after the model changed.
    void refresh();

    QLabel& statusLabel() const { return *status; }
    PlainButton& seeWhyButton() const { return *seeWhy; }
    QLabel& keptLabel() const { return *kept; }
    // The line shown in place of the day list; hidden while the list shows.
    QLabel& message() const { return *message_; }
    bool showsList() const;
    LazyListView& dayList() const { return *list; }
    ActivityListModel& dayRows() const { return *rows; }

private:
    void applyColours();

    AppModel& model;
    QLabel* status;
    PlainButton* seeWhy;
    QLabel* kept;
    QStackedWidget* body;
    QLabel* message_;
    LazyListView* list;
    ActivityListModel* rows;
};

} // namespace quillby
