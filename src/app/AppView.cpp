/*
 * Lays out the main window's content: a fixed sidebar with a button for each place, and beside it
 * an area that holds one page at a time. Clicks go to the model, and the model's changes come back
 * through scheduleRefresh() to refresh(), which marks the chosen button and builds another page
 * only when a different one is due. The pointers to a page's parts are null unless that page is
 * the one shown, so code that uses them tests them first or runs only while the page exists.
 */
#include "app/AppView.h"

#include "app/ActivityView.h"
#include "app/AppModel.h"
#include "app/AppViewParts.h"
#include "app/HowItWorksView.h"
#include "cloud/CloudSyncView.h"
#include "history/FindNoteView.h"
#include "history/HistoryModel.h"
#include "history/HistoryView.h"
#include "history/NoteListModel.h"
#include "ui/AccessibleParts.h"
#include "ui/Hairline.h"
#include "ui/ViewLook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int sidebarSides = 10;
constexpr int sidebarEnds = 14;
constexpr int sidebarSpacing = 2;
constexpr int sidebarRoomBelow = 12;
constexpr int barSides = 18;
constexpr int barSpacing = 14;

// The history bar, with its hairline along the bottom.
class HistoryBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The line is drawn after the fill, which would cover it. The colours are read at each paint,
    // so a repaint is enough to follow a new appearance.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::background.current());
        drawBottomLine(painter, QRectF(rect()), Palette::border.current());
    }
};

// An open note wins over the place: with allNotes and a note open the result is the history page,
// while the model keeps allNotes as the place to go back to.
AppView::Page pageFor(const AppModel& model) {
    if (model.noteIsOpen())
        return AppView::Page::history;
    switch (model.place()) {
    case AppPlace::activity:
        return AppView::Page::activity;
    case AppPlace::allNotes:
        return AppView::Page::allNotes;
    case AppPlace::trashedNotes:
        return AppView::Page::trashedNotes;
    case AppPlace::cloudSync:
        return AppView::Page::cloudSync;
    case AppPlace::howItWorks:
        return AppView::Page::howItWorks;
    }
    // The switch names every place, so only a value outside the enum gets here.
    return AppView::Page::activity;
}

} // namespace

AppView::AppView(AppModel& model, QWidget* parent) : QWidget(parent), model(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new FilledArea(this, true);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* buttons = new QVBoxLayout(sidebar);
    buttons->setContentsMargins(sidebarSides, sidebarEnds, sidebarSides, sidebarEnds);
    buttons->setSpacing(sidebarSpacing);
    for (const AppPlace place : allAppPlaces) {
        auto* button = new PlaceButton(title(place), sidebar);
        button->setObjectName(rawValue(place));
        buttons->addWidget(button);
        // A click on the place already chosen still calls go(), which closes an open note and
        // loads the place's list again.
        connect(button, &QAbstractButton::clicked, this, [this, place] { this->model.go(place); });
        // Indexed by the enum's value, as refresh() looks it up. Every place must have its button
        // before the first refresh(), which uses each entry without a test.
        places[size_t(place)] = button;
    }
    buttons->addSpacing(sidebarRoomBelow);
    buttons->addStretch(1);
    row->addWidget(sidebar);
    row->addWidget(new Hairline(Qt::Vertical, this));

    auto* area = new FilledArea(this);
    content = new QVBoxLayout(area);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    row->addWidget(area, 1);

    // Ctrl+W closes the window, as in the desktop's other windows; closing only hides it.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });

    connect(&model, &AppModel::changed, this, &AppView::scheduleRefresh);
    // The bar shows the title of the note the history page holds, which may change under it.
    connect(&model.history(), &HistoryModel::changed, this, &AppView::scheduleRefresh);
    // refresh() renews the colours that the Activity page sets on its widgets; update() reaches
    // what reads its colours while painting, such as the history bar.
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this, [this] {
        refresh();
        update();
    });
    // Builds the first page, so it comes after the sidebar buttons and the content layout it
    // needs.
    refresh();
}

AppView::~AppView() = default;

// Gathers several changes into one refresh: leaving an open note for another place emits changed
// twice, for the place and for the note, but the page is built once, when the event loop runs the
// queued call.
void AppView::scheduleRefresh() {
    if (refreshPending)
        return;
    refreshPending = true;
    QMetaObject::invokeMethod(this, &AppView::refresh, Qt::QueuedConnection);
}

void AppView::refresh() {
    // Cleared first, so a change emitted during this refresh can queue another one instead of
    // being lost.
    refreshPending = false;
    for (const AppPlace place : allAppPlaces)
        places[size_t(place)]->setSelected(place == model.place());
    // The widget stays as long as the kind of page does: another note in the history page changes
    // the title below but builds nothing.
    if (const Page page = pageFor(model); page != shown)
        build(page);
    if (activity_)
        activity_->refresh();
    if (history_)
        refreshBar();
}

void AppView::build(Page page) {
    // deleteLater() leaves the old page alive until the event loop gets to it, so it is hidden and
    // taken out of the layout at once to make room for the new one.
    if (current) {
        current->hide();
        content->removeWidget(current);
        current->deleteLater();
    }
    // All are cleared because the new page sets only its own; refresh() would otherwise reach into
    // a page that is about to be deleted.
    activity_ = nullptr;
    noteList_ = nullptr;
    history_ = nullptr;
    howItWorks_ = nullptr;
    cloudSync_ = nullptr;
    back_ = nullptr;
    noteTitle_ = nullptr;
    shown = page;

    const auto open = [this](const NoteSummary& note) { model.openNote(note); };
    switch (page) {
    case Page::activity:
        current = activity_ = new ActivityView(model, this);
        break;
    case Page::allNotes:
    case Page::trashedNotes:
        noteList_ = new FindNoteView(page == Page::allNotes ? model.notes() : model.trashed(), open, this);
        noteList_->clock = model.clock;
        noteList_->calendar = model.calendar;
        // Comes after the two assignments above, so that this refresh runs with the model's clock
        // and calendar.
        noteList_->refresh();
        current = noteList_;
        break;
    case Page::cloudSync:
        // Made anew each time, so the sign-in fields start empty.
        current = cloudSync_ = new CloudSyncView(model.cloud(), this);
        break;
    case Page::howItWorks:
        current = howItWorks_ = new HowItWorksView(this);
        break;
    case Page::history:
        current = buildHistoryPane();
        break;
    }
    current->setObjectName(QStringLiteral("page"));
    content->addWidget(current);
    // A widget added to a window on screen stays hidden until it is shown.
    current->show();
    dropPageFocus();
}

QWidget* AppView::buildHistoryPane() {
    auto* pane = new QWidget(this);
    auto* stack = new QVBoxLayout(pane);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* bar = new HistoryBar(pane);
    bar->setObjectName(QStringLiteral("historyBar"));
    bar->setFixedHeight(barHeight);
    auto* barRow = new QHBoxLayout(bar);
    // The back button keeps room for its focus ring: its chevron stands where the bar's side ends.
    barRow->setContentsMargins(barSides - focusRoom, 0, barSides, 0);
    barRow->setSpacing(barSpacing);
    back_ = new BackButton(bar);
    back_->setObjectName(QStringLiteral("back"));
    barRow->addWidget(back_, 0, Qt::AlignVCenter);
    noteTitle_ = new LineText(viewFont(FontWeight::demiBold, 14), bar);
    noteTitle_->setObjectName(QStringLiteral("noteTitle"));
    hearAsHeading(*noteTitle_);
    barRow->addWidget(noteTitle_, 1, Qt::AlignVCenter);
    stack->addWidget(bar);

    history_ = new HistoryView(model.history(), pane);
    stack->addWidget(history_, 1);

    // Going to the place already set publishes no new place; it closes the note and reloads the
    // list beneath, which may have changed meanwhile.
    const auto goBack = [this] { model.go(model.place()); };
    connect(back_, &QAbstractButton::clicked, this, goBack);
    // Belongs to the pane and is deleted with it, so Escape leads back only from the history page.
    // The window-wide context lets it work wherever in the window the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), pane);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, goBack);
    refreshBar();
    return pane;
}

// Needs the history pane's bar: buildHistoryPane() calls it after making the button and the title,
// and refresh() only while history_ is set.
void AppView::refreshBar() {
    back_->setTitle(title(model.place()));
    const std::optional<NoteSummary>& note = model.history().note();
    // No note gives an empty line, and a note with an empty title gets the note lists' wording for
    // untitled notes.
    noteTitle_->setText(!note ? QString() : note->title.isEmpty() ? NoteListModel::untitled : note->title);
}

// Qt may give a widget the focus when its window appears, after build() has already dropped it, so
// it is dropped again here.
void AppView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    dropPageFocus();
}

void AppView::dropPageFocus() {
    // The note lists, the history page and the sign-in page give the keys to their field or list as they
    // appear; the other pages start with nothing focused.
    if (!current || (shown != Page::activity && shown != Page::howItWorks))
        return;
    // Only focus inside the page is cleared; a sidebar button keeps its own. The window is asked
    // rather than the application because it remembers its focus widget even while it is not
    // active.
    if (QWidget* focused = window()->focusWidget(); focused && current->isAncestorOf(focused))
        focused->clearFocus();
}

} // namespace quillby
