#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QStackedWidget;

namespace quillby {

class HeaderBar;
class HeaderText;
class HistoryModel;
class MessageView;
class NoteText;
class NoticeBar;
class PlainButton;
class VersionListDelegate;
class VersionListModel;
class VersionListView;

// The history page of one note: the picked version (a header over its rendered text) beside the list of
// versions, and the notice bar after a restore, put back or undo. Everything it shows comes from the model,
// and every action goes back to it; it redraws once after any number of changes of the model.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    static inline const QString showChangesLabel = QStringLiteral("Show changes");
    static inline const QString showChangesHint =
        QStringLiteral("Marks what this version added and removed, compared with the one saved before it");
    static inline const QString restoreLabel = QStringLiteral("Restore this version");
    static inline const QString restoreHint =
        QStringLiteral("Puts this version into Bear right away. It can be undone.");
    static inline const QString putBackLabel = QStringLiteral("Put back in Bear");
    static inline const QString putBackHint =
        QStringLiteral("Brings this note back among your Bear notes, as it was at this version.");

    explicit HistoryView(HistoryModel& model, QWidget* parent = nullptr);
    ~HistoryView() override;

    // Brings every part up to the model now; otherwise it runs by itself after the model changed.
    void refresh();

    // The version list holds the keyboard focus.
    bool listHasKeys() const;

    // The parts, for the main window and for tests.
    HeaderBar& header() const { return *header_; }
    HeaderText& headerText() const { return *headerText_; }
    QLabel& spacingNote() const { return *spacingNote_; }
    QCheckBox& showChanges() const { return *showChanges_; }
    PlainButton& restoreButton() const { return *restoreButton_; }
    PlainButton& putBackButton() const { return *putBackButton_; }
    MessageView& message() const { return *message_; }
    // The version's text while the detail area shows one.
    NoteText* noteText() const { return noteText_; }
    VersionListView& versionList() const { return *list; }
    VersionListModel& versionRows() const { return *rows; }
    VersionListDelegate& versionDelegate() const { return *delegate; }
    NoticeBar& noticeBar() const { return *noticeBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void scheduleRefresh();
    void refreshHeader();
    // Lays the header out for its width: the text never cut, the controls beside it or under it.
    void arrangeHeader();
    void refreshDetail();
    void refreshList();
    void refreshNotice();
    void applyColours();
    void rowClicked(int row);
    void showDetail(QWidget* part);

    HistoryModel& model;
    bool refreshPending = false;
    // The pick the list last scrolled for: only a change of it scrolls.
    std::optional<int64_t> scrolledFor;
    // The notice whose Undo was given the keys.
    int undoOfferedFor = 0;

    HeaderBar* header_;
    QGridLayout* headerLayout;
    QWidget* headerControls;
    HeaderText* headerText_;
    QLabel* spacingNote_;
    QCheckBox* showChanges_;
    PlainButton* restoreButton_;
    PlainButton* putBackButton_;
    QStackedWidget* detail;
    MessageView* message_;
    NoteText* noteText_ = nullptr;
    VersionListView* list;
    VersionListModel* rows;
    VersionListDelegate* delegate;
    NoticeBar* noticeBar_;
};

} // namespace quillby
