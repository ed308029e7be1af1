#pragma once

#include "store/HistoryRecords.h"
#include "ui/DateLabels.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quillby {

class FindNoteModel;
class LazyListView;
class NoteListModel;

// One of the main window's note lists: a search field over the notes whose titles hold its text, or a line
// saying why there are none. A click on a note, or Return in the field, opens the note with `open`.
class FindNoteView : public QWidget {
    Q_OBJECT

public:
    using Open = std::function<void(const NoteSummary& note)>;

    static inline const QString inBearPlaceholder = QStringLiteral("Search your notes by title");
    static inline const QString trashedPlaceholder = QStringLiteral("Search trashed notes by title");

    FindNoteView(FindNoteModel& model, Open open, QWidget* parent = nullptr);
    ~FindNoteView() override;

    // Injected so that tests fix the moment of "last changed".
    std::function<Seconds()> clock = currentTime;
    std::function<Calendar()> calendar = Calendar::current;

    // Brings the view up to the model now; otherwise it runs by itself after the model changed.
    void refresh();

    // The search field holds the keyboard focus.
    bool searching() const;

    QLineEdit& searchField() const { return *field; }
    LazyListView& noteList() const { return *list; }
    NoteListModel& noteRows() const { return *rows; }
    // The line shown in place of the list; hidden while the list shows.
    QLabel& message() const { return *message_; }
    bool showsList() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void applyColours();
    QString emptyText() const;

    FindNoteModel& model;
    Open open;
    bool refreshPending = false;
    QLineEdit* field;
    QStackedWidget* content;
    QLabel* message_;
    LazyListView* list;
    NoteListModel* rows;
};

} // namespace quillby
