/*
 * Checks how a HistoryModel carries out a restore, a put back and an undo. Each hands a version id
 * to a callback that runs on a work queue; its outcome then returns to the main thread, where the
 * model reloads the history, settles which version is picked and shows a notice. The restoring
 * flag spans that whole path, so tests wait for it to fall before they look at results. Notice
 * timers do not run by themselves: the fixture collects them as pairs of delay and function, and
 * tests fire them by hand.
 */
#include "history/HistoryModel.h"
#include "support/HistoryFixture.h"
#include "support/HistoryModelTestPeer.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/LogCapture.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>

namespace quillby {
namespace {

using test::berlin;
using test::HistoryFixture;
using test::waitFor;
using Kind = RestoreFailure::Kind;

const QString noteA = QStringLiteral("A");
const QString noteB = QStringLiteral("B");
// How the older version is named in notices. The space before AM is a narrow no-break one, so an
// ordinary space would not compare equal.
const QString older9am = QStringLiteral("yesterday at 9:00\u202FAM");

// Holds a restore callback on the work queue until the test lets it go.
class Gate {
public:
    void open() {
        // The flag changes under the lock; otherwise the change could slip in between a waiter's
        // check and its sleep, and the wake-up would be lost.
        std::lock_guard guard(mutex);
        isOpen = true;
        wake.notify_all();
    }
    void wait() {
        std::unique_lock guard(mutex);
        // The condition is checked again after each wake-up, since a condition variable may wake
        // without having been notified.
        wake.wait(guard, [&] { return isOpen; });
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool isOpen = false;
};

// Note A has an older version from yesterday 9:00 and a newer one from today; "now" is today at noon.
class RestoreTest : public HistoryFixture {
protected:
    // Both versions lie before the fixture's noon, so a version that a callback saves at "now"
    // less a few seconds becomes the newest.
    void SetUp() override {
        older = save({noteA, QStringLiteral("A\nolder"), berlin("2024-06-01 09:00:00")});
        newer = save({noteA, QStringLiteral("A\nnewer"), berlin("2024-06-02 10:00:00")});
    }

    // Note A opened with its older version picked.
    std::unique_ptr<HistoryModel> openedOnOlder() {
        // Opening a note picks its newest version, so the older one has to be picked after that.
        // With saving level, the newest version counts as Bear's present text, which makes the
        // older one a version worth restoring.
        auto model = makeModel();
        model->setSavingIsLevel(true);
        model->open(noteA, store);
        model->pick(older);
        return model;
    }

    // Runs one restore or put back to its end with a callback that answers `outcome`.
    void finishWith(HistoryModel& model, const RestoreOutcome& outcome, bool putBack) {
        // Holds its own copy of the outcome, because it runs on another thread. It saves nothing,
        // so the reload finds the same two versions.
        const HistoryModel::Callback callback = [outcome](int64_t) { return outcome; };
        (putBack ? model.putter : model.restorer) = callback;
        putBack ? model.putBack() : model.restore();
        // The flag must be up as soon as the call returns. If it were not, the wait below would
        // succeed before the job had even started.
        ASSERT_TRUE(model.restoring());
        ASSERT_TRUE(waitFor([&] { return !model.restoring(); }));
    }

    // Ids of note A's two versions.
    int64_t older = 0, newer = 0;
};

TEST_F(RestoreTest, RestoreRunsOnItsQueueThenReloadsAndPicksTheNewest) {
    auto model = openedOnOlder();
    // Keeps the first job running until the second press has been made.
    Gate gate;
    // Written on the work queue and read on the main thread, hence atomic.
    std::atomic<int> calls = 0;
    std::atomic<int64_t> asked = 0;
    std::atomic<int64_t> savedFromBear = 0;
    // Not atomic: it is read only after the restoring flag has fallen, when the callback has long
    // returned.
    QString thread;
    model->restorer = [&](int64_t versionID) {
        ++calls;
        asked = versionID;
        thread = QThread::currentThread()->objectName();
        gate.wait();
        // What the restorer leaves behind: Bear's new text saved as the newest version.
        savedFromBear = save({noteA, QStringLiteral("A\nolder"), now - 5});
        // Names the version that was newest before the restore, which is the one an undo brings
        // back.
        return RestoreOutcome::restored(newer, {});
    };

    model->restore();
    EXPECT_TRUE(model->restoring());
    // A running job shows no notice; the notice comes with the outcome.
    EXPECT_FALSE(model->notice());
    model->restore(); // a second press while the first runs
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asked, older);
    EXPECT_EQ(thread, "com.quorvath.quillkit.restore");
    EXPECT_EQ(model->days().front().versions.front().id, savedFromBear);
    // The pick moves from the older version to the one the callback saved, found by the reload.
    EXPECT_EQ(model->picked(), savedFromBear);
    EXPECT_EQ(model->content()->text, "A\nolder");
    // The notice keeps all an undo needs: the version to bring back and the note it belongs to.
    EXPECT_EQ(model->notice(), RestoreNotice::restored(older9am, newer, {}, noteA));
    EXPECT_EQ(model->notice()->message(), "Restored to " + older9am + ".");
    EXPECT_EQ(model->noticeCount(), 1);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 8.0);
    // The newest version is Bear's own text, so there is nothing left to restore.
    EXPECT_TRUE(model->nowIsPicked());
    EXPECT_FALSE(model->canRestore());
}

TEST_F(RestoreTest, UndoRestoresTheVersionNewestBeforeTheRestore) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::restored(newer, {}), false);
    std::atomic<int64_t> asked = 0;
    // Undo goes through the restorer, the same callback as a restore, with the id that the
    // restored notice carries.
    model->restorer = [&](int64_t versionID) {
        asked = versionID;
        // The outcome is an ordinary "restored", yet the notice must read "undone". That notice
        // offers no further undo, which the end of the test relies on.
        return RestoreOutcome::restored(older, {});
    };
    model->undo();
    ASSERT_TRUE(model->restoring());
    EXPECT_FALSE(model->notice());
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));
    EXPECT_EQ(asked, newer);
    EXPECT_EQ(model->notice(), RestoreNotice::undone());
    EXPECT_EQ(model->notice()->message(), "Undone. The note is as it was before the restore.");

    // Undo acts only on a restored notice.
    asked = 0;
    // The notice is now "undone", so this call must return without starting a job.
    model->undo();
    EXPECT_FALSE(model->restoring());
    EXPECT_EQ(asked, 0);
}

// A failed undo is worded like a failed restore.
TEST_F(RestoreTest, AFailedUndoIsNotRestored) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::restored(newer, {}), false);
    model->restorer = [](int64_t) { return RestoreOutcome::failed(RestoreFailure::of(Kind::changing)); };
    model->undo();
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));
    EXPECT_EQ(model->notice()->message(),
              "Not restored. The note is being changed in Bear right now. Try again in a moment.");
}

TEST_F(RestoreTest, UndoNeedsARestorerAndNothingRunning) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::restored(newer, {}), false);
    // With no callback set, undo must return without raising the restoring flag.
    model->restorer = nullptr;
    model->undo();
    EXPECT_FALSE(model->restoring());

    Gate gate;
    std::atomic<int> calls = 0;
    model->restorer = [&](int64_t) {
        ++calls;
        gate.wait();
        return RestoreOutcome::alreadySo();
    };
    // Puts up a restored notice directly, so that the undo has something to act on.
    HistoryModelTestPeer::show(*model, RestoreNotice::restored(older9am, newer, {}));
    model->undo();
    // The first undo took the notice away. Without a new one the second would be turned down for
    // want of a notice, and the test would not show that a running job blocks it.
    HistoryModelTestPeer::show(*model,
                               RestoreNotice::restored(older9am, newer, {})); // the view still showed Undo
    model->undo();
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));
    EXPECT_EQ(calls, 1);
}

// Both actions are turned down quietly: no job, no notice and no call.
TEST_F(RestoreTest, ChecksThatRefuseStartNothing) {
    auto model = makeModel();
    model->setSavingIsLevel(true);
    model->open(noteA, store);
    std::atomic<int> calls = 0;
    // Counts calls for both actions, as the putter is set to the same function.
    model->restorer = [&](int64_t) {
        ++calls;
        return RestoreOutcome::alreadySo();
    };
    model->putter = model->restorer;
    model->restore(); // the newest is Bear's text now
    model->putBack(); // the note is in Bear
    EXPECT_FALSE(model->restoring());
    model->pick(older);
    // The older version could be restored, so the lack of a callback is now the one reason to
    // refuse.
    model->restorer = nullptr;
    model->restore();
    EXPECT_FALSE(model->restoring());
    EXPECT_FALSE(model->notice());
    // Lets anything queued for the main thread arrive before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// One outcome and what the model must make of it.
struct OutcomeCase {
    const char* name;
    // Chooses the action, and with it the callback that answers.
    bool putBack;
    RestoreOutcome outcome;
    QString text;
    // Whether the pick moves to the newest version. That is so for "restored" and "put back"; with
    // the other outcomes the user's pick stays.
    bool picksNewest;
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of its
// raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class RestoreOutcomeTest : public RestoreTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(RestoreOutcomeTest, ReloadsThenTellsWhatHappened) {
    const OutcomeCase& c = GetParam();
    // Must come before the note is opened: a put back is refused for a note that the model knows
    // to be in Bear.
    if (c.putBack)
        HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE notes SET trashed = 1"));
    auto model = openedOnOlder();
    std::atomic<int64_t> savedMeanwhile = 0;
    const HistoryModel::Callback callback = [&](int64_t) {
        // One minute before "now" is later than both versions of the fixture. It heads the list
        // after a reload and so proves that one took place.
        savedMeanwhile = save({noteA, QStringLiteral("A\nsaved meanwhile"), now - 60});
        return c.outcome;
    };
    (c.putBack ? model->putter : model->restorer) = callback;
    c.putBack ? model->putBack() : model->restore();
    ASSERT_TRUE(model->restoring());
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));

    // Reloaded whatever came of it.
    EXPECT_EQ(model->days().front().versions.front().id, savedMeanwhile);
    EXPECT_EQ(model->picked(), c.picksNewest ? savedMeanwhile.load() : older);
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->message(), c.text);
    EXPECT_EQ(model->noticeCount(), 1);
    // A failure stays up until the user acts, so it starts no timer.
    const bool failed = c.outcome.is(RestoreOutcome::Kind::failed);
    EXPECT_EQ(timers.size(), failed ? 0u : 1u);
}

// Leaves the other fields at their defaults; tests about a new or a locked note set those on the
// result.
PutBack putBackOf(const QString& noteID, QStringList notBack = {}) {
    PutBack back;
    back.noteID = noteID;
    back.notBack = std::move(notBack);
    return back;
}

// A failure's opening words follow the action: "Not restored" or "Not put back". The unconfirmed
// put back has neither, because Bear did take the change. The last argument turns each case's name
// into part of the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RestoreOutcomeTest,
    testing::Values(
        OutcomeCase{"restored", false, RestoreOutcome::restored(2, {QStringLiteral("a.png")}),
                    "Restored to " + older9am + ". One attachment could not be put back: a.png.", true},
        OutcomeCase{"putBack", true, RestoreOutcome::putBack(putBackOf(noteA)),
                    "Put back in Bear, as it was " + older9am + ".", true},
        OutcomeCase{"restoreFailed", false, RestoreOutcome::failed(RestoreFailure::of(Kind::noAnswer)),
                    "Not restored. Bear did not answer.", false},
        OutcomeCase{"historyUnreadable", false,
                    RestoreOutcome::failed(
                        RestoreFailure::historyUnreadable(QStringLiteral("It could not be opened."))),
                    "Not restored. The history could not be read: It could not be opened.", false},
        OutcomeCase{"putBackFailed", true, RestoreOutcome::failed(RestoreFailure::of(Kind::noteGone)),
                    "Not put back. This note is no longer in Bear.", false},
        OutcomeCase{"putBackNotConfirmed", true,
                    RestoreOutcome::failed(RestoreFailure::of(Kind::notConfirmed)),
                    "Bear took the change, but the note could not be read back. Look at it in Bear.", false},
        OutcomeCase{"alreadySo", false, RestoreOutcome::alreadySo(), "Bear already has this version.", false},
        OutcomeCase{"lockedCopyAdded", false, RestoreOutcome::lockedCopyAdded(),
                    "A locked copy of this version was added to Bear, next to the note.", false},
        OutcomeCase{"alreadyInBear", true, RestoreOutcome::alreadyInBear(),
                    "This note is already back among your Bear notes.", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two notices in a row, each with a timer of its own. A timer may take down only the notice it was
// started for.
TEST_F(RestoreTest, ANoticeGoesAfterItsOwnEightSeconds) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::alreadySo(), false);
    finishWith(*model, RestoreOutcome::lockedCopyAdded(), false);
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].first, 8.0);
    EXPECT_EQ(timers[1].first, 8.0);
    timers[0].second(); // the first notice's timer finds a newer notice
    EXPECT_EQ(model->notice(), RestoreNotice::lockedCopyAdded());
    model->pick(newer); // picking clears only a failure
    EXPECT_EQ(model->notice(), RestoreNotice::lockedCopyAdded());
    timers[1].second();
    EXPECT_FALSE(model->notice());
    // Counts the notices shown so far, so it does not fall when one goes.
    EXPECT_EQ(model->noticeCount(), 2);
}

TEST_F(RestoreTest, AFailureStaysUntilTheNextPick) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::alreadySo(), false);
    finishWith(*model, RestoreOutcome::failed(RestoreFailure::of(Kind::bearMissing)), false);
    EXPECT_EQ(model->notice()->message(), "Not restored. Bear is not on this computer.");
    // The one timer is that of the first notice; the failure added none.
    ASSERT_EQ(timers.size(), 1u);
    // The old timer fires while the failure is showing and must leave it alone.
    timers[0].second();
    EXPECT_TRUE(model->notice());
    // Picking a version is what clears a failure.
    model->pick(newer);
    EXPECT_FALSE(model->notice());
}

TEST_F(RestoreTest, APutBackAsANewNoteOpensTheNewNote) {
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE notes SET trashed = 1"));
    auto model = openedOnOlder();
    std::atomic<int64_t> savedBack = 0;
    model->putter = [&](int64_t) {
        // The rename moves A's two versions to B before the new text is saved there, so B ends up
        // with one history of three versions.
        store->renameNote(noteA, noteB);
        savedBack = save({noteB, QStringLiteral("A\nolder"), now - 10});
        PutBack back = putBackOf(noteB);
        // These two flags turn the message into "as a new locked note" and add the sentence about
        // the saved versions.
        back.asNewNote = true;
        back.locked = true;
        return RestoreOutcome::putBack(back);
    };
    model->putBack();
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));
    ASSERT_TRUE(model->note());
    // The outcome names another id than the open note's, so the model has to open that note.
    EXPECT_EQ(model->note()->id, noteB);
    EXPECT_EQ(model->note()->versions, 3);
    EXPECT_EQ(model->picked(), savedBack);
    EXPECT_EQ(model->notice()->message(), "Put back in Bear as a new locked note, as it was " + older9am +
                                              ". Its saved versions stay with it.");
}

// Adds a second note, for jobs that end while the user is looking at something else.
class RestoreOnAnotherNoteTest : public RestoreTest {
protected:
    void SetUp() override {
        // Saves note A's versions, which the tests here still start from.
        RestoreTest::SetUp();
        otherOlder = save({noteB, QStringLiteral("B\nolder"), berlin("2024-06-02 08:00:00")});
        save({noteB, QStringLiteral("B\nnewer"), berlin("2024-06-02 09:00:00")});
    }

    // Starts the callback's job on note A, opens note B and picks its older version, then lets the job end.
    void finishOnB(HistoryModel& model, HistoryModel::Callback callback, bool putBack) {
        // Local to this call, which waits for the restoring flag to fall, so the gate outlives the
        // job that waits on it.
        Gate gate;
        (putBack ? model.putter : model.restorer) = [&gate, callback](int64_t versionID) {
            gate.wait();
            return callback(versionID);
        };
        putBack ? model.putBack() : model.restore();
        ASSERT_TRUE(model.restoring());
        // The switch to B and its pick must both happen while the job is held. Otherwise the
        // outcome could arrive with A still open.
        model.open(noteB, store);
        model.pick(otherOlder);
        gate.open();
        ASSERT_TRUE(waitFor([&] { return !model.restoring(); }));
    }

    // The pick on note B that a job for note A must not disturb. It is B's older version, so a
    // jump to the newest would show.
    int64_t otherOlder = 0;
};

TEST_F(RestoreOnAnotherNoteTest, ARestoreLeavesTheOtherNotesPick) {
    auto model = openedOnOlder();
    finishOnB(
        *model,
        [&](int64_t) {
            save({noteA, QStringLiteral("A\nolder"), now - 5});
            return RestoreOutcome::restored(newer, {});
        },
        false);
    EXPECT_EQ(model->note()->id, noteB);
    EXPECT_EQ(model->picked(), otherOlder);
    // The notice names note A although B is open; this is how an undo from here still knows its
    // note.
    EXPECT_EQ(model->notice(), RestoreNotice::restored(older9am, newer, {}, noteA));

    // Undo writes into note A again and leaves B's pick alone too.
    std::atomic<int64_t> asked = 0;
    model->restorer = [&](int64_t versionID) {
        asked = versionID;
        save({noteA, QStringLiteral("A\nnewer"), now - 1});
        return RestoreOutcome::restored(older, {});
    };
    model->undo();
    ASSERT_TRUE(waitFor([&] { return !model->restoring(); }));
    EXPECT_EQ(asked, newer);
    EXPECT_EQ(model->note()->id, noteB);
    EXPECT_EQ(model->picked(), otherOlder);
    EXPECT_EQ(model->notice(), RestoreNotice::undone());
}

TEST_F(RestoreOnAnotherNoteTest, APutBackUnderTheSameIDStaysOnTheOtherNote) {
    // Only A is trashed; B stays an ordinary note in Bear.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE notes SET trashed = 1 WHERE id = 'A'"));
    auto model = openedOnOlder();
    finishOnB(
        *model, [](int64_t) { return RestoreOutcome::putBack(putBackOf(noteA)); }, true);
    // The note came back under the id it had, so the model has no new note to show and leaves the
    // user on B.
    EXPECT_EQ(model->note()->id, noteB);
    EXPECT_EQ(model->picked(), otherOlder);
    EXPECT_EQ(model->notice()->message(), "Put back in Bear, as it was " + older9am + ".");
}

// Unlike a put back under the same id, a new id takes the user away from the note opened
// meanwhile, pick included.
TEST_F(RestoreOnAnotherNoteTest, APutBackUnderANewIDStillOpensIt) {
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE notes SET trashed = 1 WHERE id = 'A'"));
    auto model = openedOnOlder();
    const QString noteC = QStringLiteral("C");
    finishOnB(
        *model,
        [&](int64_t) {
            store->renameNote(noteA, noteC);
            PutBack back = putBackOf(noteC);
            back.asNewNote = true;
            return RestoreOutcome::putBack(back);
        },
        true);
    EXPECT_EQ(model->note()->id, noteC);
    // Opening C picks its newest version. The rename carried A's versions over and nothing was
    // saved since, so that is still A's newer one.
    EXPECT_EQ(model->picked(), newer);
}

TEST_F(RestoreTest, AModelGoneWhileItsJobRunsDropsTheOutcome) {
    auto model = openedOnOlder();
    Gate gate;
    std::atomic<bool> returned = false;
    // Uses the test's own locals by reference, so the test must see the flag set before it ends.
    model->restorer = [&](int64_t) {
        gate.wait();
        returned = true;
        return RestoreOutcome::restored(newer, {});
    };
    model->restore();
    model.reset(); // does not wait for the job
    gate.open();
    ASSERT_TRUE(waitFor([&] { return returned.load(); }));
    // Give the job's hand-over to the main thread time to arrive and find the model gone.
    QElapsedTimer clock;
    clock.start();
    // Nothing signals that an outcome was dropped, so the test handles events for 300 ms, in turns
    // of at most 10 ms.
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A success notice would have started a timer, so an empty list shows that no notice was made.
    EXPECT_TRUE(timers.empty());
}

TEST_F(RestoreTest, ANoticeTimerAfterTheModelIsGoneDoesNothing) {
    auto model = openedOnOlder();
    finishWith(*model, RestoreOutcome::alreadySo(), false);
    model.reset();
    // A model made since, likely in the gone one's memory, showing a notice of its own.
    auto after = openedOnOlder();
    // Both models show the same kind of notice, so a timer that compared notices alone would take
    // this one down.
    finishWith(*after, RestoreOutcome::alreadySo(), false);
    ASSERT_EQ(timers.size(), 2u);
    const std::optional<RestoreNotice> notice = after->notice();
    ASSERT_TRUE(notice);
    // Taken just before the timer fires, so that any change to the history afterwards is its
    // doing.
    const std::vector<VersionSummary> versions = store->versionsOfNote(noteA);
    // Starts after the set-up, so it holds only lines logged from here on.
    const test::LogCapture log;

    // This timer belongs to the model that is gone. It must touch neither the new model nor the
    // store, and log nothing.
    timers[0].second();
    EXPECT_EQ(after->notice(), notice);
    EXPECT_EQ(after->picked(), older);
    EXPECT_EQ(timers.size(), 2u) << "no timer started again";
    EXPECT_EQ(store->versionsOfNote(noteA), versions);
    EXPECT_EQ(log.lines(), QStringList());
}

} // namespace
} // namespace quillby
