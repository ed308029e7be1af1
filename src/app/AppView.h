#pragma once

#include "app/AppPlace.h"

#include <QWidget>
#include <array>
#include <optional>

class QVBoxLayout;

namespace quillby {

class ActivityView;
class AppModel;
class BackButton;
class FindNoteView;
class HistoryView;
class HowItWorksView;
class LineText;
class PlaceButton;

// The main window's content: the sidebar of places, and the page of the place shown, or the history page of
// an open note under a bar with the way back. Keeps nothing of its own: it draws the model and every click
// calls the model. A page is made afresh, with nothing focused, each time the content turns to it; it redraws
// once after any number of changes of the model. Main thread.
class AppView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 190;
    static constexpr int barHeight = 36;

    explicit AppView(AppModel& model, QWidget* parent = nullptr);
    ~AppView() override;

    // Brings everything up to the model now; otherwise it runs by itself after the model changed.
    void refresh();

    // What the content shows.
    enum class Page { activity, allNotes, trashedNotes, cloudSync, howItWorks, history };
    Page page() const { return *shown; }

    // The parts, for the app shell and for tests; the pages only while they show.
    PlaceButton& placeButton(AppPlace place) const { return *places[size_t(place)]; }
    ActivityView* activity() const { return activity_; }
    FindNoteView* noteList() const { return noteList_; }
    HistoryView* history() const { return history_; }
    HowItWorksView* howItWorks() const { return howItWorks_; }
    QWidget* cloudSync() const { return cloudSync_; }
    BackButton* backButton() const { return back_; }
    LineText* noteTitle() const { return noteTitle_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void build(Page page);
    QWidget* buildHistoryPane();
    void refreshBar();
    void dropPageFocus();

    AppModel& model;
    bool refreshPending = false;
    std::optional<Page> shown;
    std::array<PlaceButton*, allAppPlaces.size()> places{};
    QVBoxLayout* content;
    QWidget* current = nullptr;
    ActivityView* activity_ = nullptr;
    FindNoteView* noteList_ = nullptr;
    HistoryView* history_ = nullptr;
    HowItWorksView* howItWorks_ = nullptr;
    QWidget* cloudSync_ = nullptr;
    BackButton* back_ = nullptr;
    LineText* noteTitle_ = nullptr;
};

} // namespace quillby
