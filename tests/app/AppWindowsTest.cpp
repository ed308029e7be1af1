/*
 * Drives AppWindows and the window and models it hands out against a simulated Bear and a Saver,
 * partly from the main thread and partly from other threads, as its hooks are called. The Keeper
 * fixture holds one Saver with one AppWindows on it; two tests build further AppWindows, to play a
 * later run or to meet a history that will not open. Saving states, restores and pool work finish
 * in their own time, so a test acts, waits with eventually() until the result shows, and then
 * looks at the widgets, the store or the log.
 */
#include "app/AppWindows.h"

#include "ShellFixture.h"
#include "app/AppView.h"
#include "app/AppViewParts.h"
#include "app/KeptWindow.h"
#include "bear/RestoreOutcome.h"
#include "history/FindNoteView.h"
#include "history/HistoryModel.h"
#include "history/HistoryView.h"
#include "history/HistoryViewParts.h"
#include "support/CloudModelFakes.h"
#include "support/ViewActions.h"
#include "ui/LazyList.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <thread>

namespace quillby {
namespace {

using test::eventually;
using test::press;

// Member order matters: windows is built from saver and its callback writes to seeWhy, so both are
// declared before it and outlive it.
struct Keeper : test::ShellFixture {
    std::shared_ptr<Saver> saver = Saver::make();
    int seeWhy = 0;
    AppWindows windows{saver, [this] { ++seeWhy; }, nullptr, test::offlineCloudParts()};

    // Runs a hook as the history page does, on a thread of its own.
    RestoreOutcome onRestoreQueue(const HistoryModel::Callback& hook, int64_t versionID) {
        RestoreOutcome outcome = RestoreOutcome::alreadySo();
        // join() comes before outcome is read, so the references the thread captured stay valid
        // and its result has arrived. It also blocks the calling thread, so a hook that needed
        // this thread's event loop would hang here.
        std::thread([&] { outcome = hook(versionID); }).join();
        return outcome;
    }
};

TEST_F(Keeper, SavingStatesReachTheModelsButAClosedWindowIsNotRefreshed) {
    sim.createNote("Groceries\nMilk");
    sim.createNote("Plans\nMonday");
    EXPECT_TRUE(saveNowAndWait(*saver));
    // The state may reach the model after saveNowAndWait() has returned, hence the wait instead of
    // a plain check.
    ASSERT_TRUE(eventually([&] { return windows.app().saving().kind == SavingState::Kind::saving; }));
    EXPECT_TRUE(windows.app().history().savingIsLevel());
    // Has to be checked before open(), which reads the notes: the count goes from 0 to 2 there,
    // although both notes were saved earlier.
    EXPECT_EQ(windows.app().notesKept(), 0) << "nothing was read for a window never opened";

    ASSERT_TRUE(windows.open(AppPlace::activity));
    EXPECT_EQ(windows.app().notesKept(), 2);
    EXPECT_TRUE(windows.window()->isVisible());
    EXPECT_EQ(windows.window()->windowTitle(), "Quillby");
    EXPECT_EQ(windows.window()->minimumSize(), QSize(820, 420));
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(windows.window());
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::Window) << "a window, not a filler";
    EXPECT_EQ(heard->text(QAccessible::Name), "Quillby");

    // Shown now, so each state refreshes it.
    sim.createNote("Third\nnote");
    // No second open() follows. The count can go from 2 to 3 only through the saving state that
    // this pass sends to the visible window.
    EXPECT_TRUE(saveNowAndWait(*saver));
    EXPECT_TRUE(eventually([&] { return windows.app().notesKept() == 3; }));
}

TEST_F(Keeper, OpeningAgainReusesTheWindowAndKeepsOrMovesThePlace) {
    ASSERT_TRUE(windows.open(AppPlace::allNotes));
    KeptWindow* first = windows.window();
    // Minimized and then closed, so the next open() has two things to undo: the window is hidden,
    // and it would come back minimized.
    first->showMinimized();
    first->close();
    EXPECT_FALSE(first->isVisible());
    // nullopt names no place, so the window comes back at allNotes, where it was left. The open()
    // further down names one and moves it.
    ASSERT_TRUE(windows.open(std::nullopt));
    EXPECT_EQ(windows.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(windows.app().place(), AppPlace::allNotes);
    ASSERT_TRUE(windows.open(AppPlace::trashedNotes));
    EXPECT_EQ(windows.app().place(), AppPlace::trashedNotes);
    EXPECT_EQ(windows.window(), first);
    windows.app().seeWhy();
    EXPECT_EQ(seeWhy, 1);
}

TEST_F(Keeper, TheFrameOfAnEarlierRunComesBack) {
    ASSERT_TRUE(windows.open(AppPlace::activity));
    windows.window()->setGeometry(40, 50, 900, 500);
    windows.window()->close();
    // Takes over nothing from the fixture's AppWindows but the Saver, so the frame must have been
    // kept outside that object when its window closed.
    AppWindows later(saver, [] {});
    ASSERT_TRUE(later.open(AppPlace::activity));
    EXPECT_EQ(later.window()->size(), QSize(900, 500));
    // A run that ends with the window open keeps its frame as well.
    later.window()->resize(950, 520);
    {
        // The end of this scope destroys the keeper while its window is still open, with no
        // close() before it. The 1000 by 600 found below must therefore have been kept on
        // destruction, while `later` is still alive at 950 by 520.
        AppWindows ending(saver, [] {});
        ASSERT_TRUE(ending.open(AppPlace::activity));
        ending.window()->resize(1000, 600);
    }
    AppWindows last(saver, [] {});
    ASSERT_TRUE(last.open(AppPlace::activity));
    EXPECT_EQ(last.window()->size(), QSize(1000, 600));
}

TEST_F(Keeper, AHistoryThatDoesNotOpenShowsNoWindowAndFailsRestores) {
    for (const auto& breakIt : {std::function<void()>([this] { breakHistory(); }),
                                std::function<void()>([this] { newerHistory(); })}) {
        // Two removals, because the path may hold a folder or a plain file, and each call deals
        // with one of these. The second round would otherwise start on what the first one left.
        QDir(historyFolder()).removeRecursively();
        QFile::remove(historyFolder());
        breakIt();
        // A Saver for this round alone, so that no history opened through another Saver can stand
        // in for the broken one.
        auto fresh = Saver::make();
        AppWindows keeper(fresh, [] {});
        // The log runs on through both rounds; counting its lines here lets mid(before) drop those
        // of the earlier round.
        const int before = int(logLines().size());
        EXPECT_FALSE(keeper.open(AppPlace::activity));
        EXPECT_EQ(keeper.window(), nullptr);
        // The failed open runs a pass; it ends before the history is touched again.
        fresh->queue.sync([] {});
        // The version number 1 need not exist: the history fails to open before any version could
        // be looked up.
        for (const auto& hook : {keeper.app().history().restorer, keeper.app().history().putter}) {
            const RestoreOutcome outcome = onRestoreQueue(hook, 1);
            ASSERT_EQ(outcome.kind, RestoreOutcome::Kind::failed);
            EXPECT_EQ(outcome.failure.text, "It could not be opened.");
        }
        recordExpectedAIChange("N1", "Claude", *fresh);
        // The failed open also runs a pass, whose stop is logged in a line of its own.
        QStringList lines = logLines().mid(before);
        lines.removeIf(
            [](const QString& line) { return line.startsWith("Quillby could not save its notes: "); });
        // Four lines, one for each attempt to open the history: open() itself, the restorer, the
        // putter and the AI change.
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith("Quillby could not open its history: ")) << line.toStdString();
    }
}

TEST_F(Keeper, TheKeyboardAloneOpensAHistoryRestoresUndoesAndGoesBack) {
    sim.createNote("Other\nnote");
    const QString plan = sim.createNote("Plan\nfirst");
    // Saved before the edit, so that the history gets "first" as a version of its own. With one
    // save after the edit there would be nothing older to restore.
    ASSERT_TRUE(saveNowAndWait(*saver));
    sim.editNote(plan, "Plan\nsecond");
    ASSERT_TRUE(saveNowAndWait(*saver));
    ASSERT_TRUE(windows.open(AppPlace::activity));
    KeptWindow& window = *windows.window();
    // QApplication::focusWidget() is null while the application has no active window, and the
    // focus checks below depend on it.
    QApplication::setActiveWindow(&window);
    AppView& view = *window.findChild<AppView*>();
    const auto key = [&](int which) {
        // Null when no widget has the focus; the key then goes to the window itself.
        QWidget* focused = QApplication::focusWidget();
        press(focused ? *focused : static_cast<QWidget&>(window), which);
        test::settle();
    };
    const auto focusedIs = [](const QWidget* widget) { return QApplication::focusWidget() == widget; };

    // The sidebar, where the window's focus starts: Tab to All notes, pressed with Space.
    for (int i = 0; i < 6 && !focusedIs(&view.placeButton(AppPlace::allNotes)); ++i)
        key(Qt::Key_Tab);
    // The loop above gives up after six Tabs, so a broken tab order fails here instead of looping
    // for ever.
    ASSERT_TRUE(focusedIs(&view.placeButton(AppPlace::allNotes)));
    key(Qt::Key_Space);
    ASSERT_EQ(view.page(), AppView::Page::allNotes);
    ASSERT_TRUE(view.noteList()->searching());
    // The list: to the other note and back to the plan, opened with Return.
    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedIs(&view.noteList()->noteList()));
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_EQ(view.page(), AppView::Page::history);
    HistoryView& history = *view.history();
    ASSERT_TRUE(history.listHasKeys());
    // An older version, then back over the text to Restore.
    key(Qt::Key_Down);
    // Shows that Down has left the current text for the older version, which is the one Restore is
    // to put back.
    ASSERT_FALSE(windows.app().history().nowIsPicked());
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    ASSERT_TRUE(focusedIs(&history.restoreButton()));
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return sim.noteText(plan) == "Plan\nfirst"; }));
    // Waited for separately, since Bear can have the text before the page shows its notice.
    ASSERT_TRUE(eventually([&] { return history.noticeBar().undoButton().isVisible(); }));
    // Undo, reached with Tab.
    for (int i = 0; i < 12 && !focusedIs(&history.noticeBar().undoButton()); ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(focusedIs(&history.noticeBar().undoButton()));
    key(Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return sim.noteText(plan) == "Plan\nsecond"; }));
    // Bear has the text before the undo has ended: it ends, its own pass with it, before this home goes.
    ASSERT_TRUE(eventually([&] { return !windows.app().history().restoring(); }));
    // Esc: back to the list.
    key(Qt::Key_Escape);
    EXPECT_EQ(view.page(), AppView::Page::allNotes);
}

TEST_F(Keeper, AnAIChangeIsCreditedAndAFailedWriteIsLogged) {
    recordExpectedAIChange("N1", "Claude", *saver);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
    // A second connection to the same file, used to look at the rows and later to make writes
    // fail.
    auto db = SQLiteConnection::open(historyFolder() + "/history.sqlite", false);
    EXPECT_FALSE(
        db->rows("SELECT value FROM status WHERE key LIKE '%N1'", {}, [](auto&) { return 0; }).empty());

    // RAISE(ABORT) refuses the insert and makes 'no more rows' the error text, which is how the
    // log line below comes to end in these words.
    db->run("CREATE TRIGGER refuse BEFORE INSERT ON status BEGIN SELECT RAISE(ABORT, 'no more rows'); END");
    // The trigger stops inserts and not deletes, so the first credit can still be removed. The
    // next call then finds no row and has to insert one.
    db->run("DELETE FROM status WHERE key LIKE '%N1'");
    recordExpectedAIChange("N1", "Claude", *saver);
    EXPECT_EQ(logLines(), QStringList{"Quillby could not record the AI change: no more rows"});
}

TEST_F(Keeper, TheCloudHooksReachTheSaverFromTheCloudsThreads) {
    // Left unsaved on purpose: the summary found in the store below can then come only from the
    // pass that saveFirst() runs.
    const QString id = sim.createNote("Plans\nMonday");
    CloudModel& cloud = windows.app().cloud();
    bool level = false;
    // As an AI change is applied: on a pool thread, the save pass on the Saver's queue, then the credit.
    QFuture<void> applied = QtConcurrent::run([&] {
        level = cloud.saveFirst();
        cloud.expectAIChange(id, QStringLiteral("Claudia"));
    });
    // level is written on the pool thread, so it may be read only once the future has finished.
    ASSERT_TRUE(eventually([&] { return applied.isFinished(); }));
    EXPECT_TRUE(level);
    const std::shared_ptr<HistoryStore> store = saver->store();
    EXPECT_TRUE(store->noteSummary(id)) << "saved by the pass";
    const std::optional<QString> credit = store->status(QStringLiteral("aiChange:") + id);
    ASSERT_TRUE(credit);
    EXPECT_TRUE(credit->contains(QStringLiteral("Claudia")));

    QFuture<void> withdrawn = QtConcurrent::run([&] { cloud.withdrawAIChange(id); });
    ASSERT_TRUE(eventually([&] { return withdrawn.isFinished(); }));
    EXPECT_EQ(store->status(QStringLiteral("aiChange:") + id), std::nullopt);
}

} // namespace
} // namespace quillby
