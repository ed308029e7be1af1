/*
 * Checks when a Saver runs a pass and which states it then publishes and logs. Most of the tests
 * set the monotonic clock by hand and run single ticks or full passes on the queue, so no real
 * time has to go by. Passes are due when a changed file stamp has held still, when the time limit
 * of the current state is over, or when the history file was replaced. The tests on the plain
 * fixture at the end let the timer and the folder watch work by themselves.
 */
#include "SaverFixture.h"
#include "platform/FolderWatch.h"
#include "support/LogCapture.h"
#include "support/SaverTestPeer.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;

TEST(QuietGapTest, SettlesOnceAChangedStampHeldStillForTwoSeconds) {
    struct Step {
        int stamp;
        std::optional<int> lastPass;
        double now;
        bool settled;
    };
    struct GapCase {
        const char* name;
        std::vector<Step> steps;
    };
    // In the burst, stamp 3 is first seen at 1.5, so at 3.0 it has held for 1.5 seconds and at 3.5
    // for the full two. A settled stamp stays settled, as at 50.0, until a pass takes it over. A
    // stamp equal to the last pass's does not settle, however long it holds.
    const GapCase cases[] = {
        {"new stamp", {{2, 1, 10.0, false}, {2, 1, 11.99, false}, {2, 1, 12.0, true}, {2, 1, 50.0, true}}},
        {"no pass yet", {{1, std::nullopt, 0.0, false}, {1, std::nullopt, 2.0, true}}},
        {"the last pass's stamp", {{1, 1, 0.0, false}, {1, 1, 100.0, false}}},
        {"changing every second",
         {{2, 1, 0.0, false}, {3, 1, 1.0, false}, {4, 1, 2.0, false}, {5, 1, 3.0, false}}},
        {"changed and changed back", {{2, 1, 0.0, false}, {1, 1, 1.0, false}, {1, 1, 5.0, false}}},
        {"a burst, then still",
         {{2, 1, 0.0, false}, {3, 1, 1.5, false}, {3, 1, 3.0, false}, {3, 1, 3.5, true}}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gap for each case, since it remembers between calls which stamp it saw and since
        // when.
        QuietGap<int> gap;
        for (const Step& step : c.steps)
            EXPECT_EQ(gap.hasSettled(step.stamp, step.lastPass, step.now), step.settled) << step.now;
    }
}

TEST(FileStampTest, ChangesWithTheSideFileAndComparesAbsentParts) {
    TempHome home;
    const QString path = home.file(QStringLiteral("database.sqlite"));
    // A file that does not exist gives the default stamp, not an error.
    EXPECT_EQ(fileStamp(path), FileStamp{});
    writeFile(path, "db");
    const FileStamp plain = fileStamp(path);
    EXPECT_EQ(plain.size, 2);
    EXPECT_TRUE(plain.id && plain.modified);
    EXPECT_FALSE(plain.sideFileModified);
    EXPECT_EQ(fileStamp(path), plain);

    writeFile(path + QStringLiteral("-wal"), "wal");
    // The database file itself is untouched here. In WAL mode SQLite writes commits to the side
    // file first, so a stamp of the main file alone would miss them.
    const FileStamp withSide = fileStamp(path);
    EXPECT_TRUE(withSide.sideFileModified);
    EXPECT_NE(withSide, plain);

    // A file put in its place has another file number.
    writeFile(home.file(QStringLiteral("other")), "db");
    // The other file has the same two bytes, so its size tells nothing. Both files exist until the
    // rename, so they cannot share a file number.
    ASSERT_EQ(::rename(QFile::encodeName(home.file(QStringLiteral("other"))).constData(),
                       QFile::encodeName(path).constData()),
              0);
    EXPECT_NE(fileStamp(path).id, withSide.id);
}

// A Saver after its first pass, at monotonic time `start`, with its folder watch set aside so that only
// the test's ticks drive it.
struct SaverTimingTest : SaverFixture {
    double start = 0;
    std::vector<QString> ids;

    void SetUp() override {
        ids = sim->seed(SeedOptions{.count = 3, .textBytes = 200});
        QDir().mkpath(home.file(QStringLiteral("elsewhere")));
        onQueue([&] {
            // A live watch on an unrelated folder and not an empty one, because a tick replaces a
            // missing watch with one on Bear's folder.
            SaverTestPeer::folderWatch(*saver) =
                FolderWatch::open(home.file(QStringLiteral("elsewhere")), {});
        });
        start = monotonic;
        onQueue([&] { SaverTestPeer::fullPass(*saver); });
        ASSERT_TRUE(SaverTestPeer::current(*saver).is(Kind::saving));
    }

    // Seconds count from the first pass, not from the previous tick. Returns how many passes this
    // one tick ran.
    int tickAt(double seconds) {
        monotonic = start + seconds;
        return passesDuring([&] { SaverTestPeer::tick(*saver); });
    }

    QString databasePath() const { return sim->databasePath; }
};

TEST_F(SaverTimingTest, TheFirstPassIsAFullCheck) {
    EXPECT_EQ(SaverTestPeer::lastPass(*saver), start);
    EXPECT_EQ(SaverTestPeer::lastFullCheck(*saver), start);
    // With the pass's stamp equal to that of the files, later ticks see no change until Bear
    // writes again.
    EXPECT_EQ(SaverTestPeer::lastStamp(*saver), fileStamp(databasePath()));
}

TEST_F(SaverTimingTest, TicksRunAPassOnceTheLimitOfTheStateHasPassed) {
    struct LimitCase {
        SavingState state;
        double since;
        int passes;
    };
    const SavingState stopped = SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("busy")));
    // While saving or in a first save the limit is 60 seconds, in the other states 3. Each limit
    // is tried just below and at or above its edge, and reaching it exactly is enough.
    const LimitCase cases[] = {
        {SavingState::saving(1, 0), 59.99, 0},
        {SavingState::saving(1, 0), 60.0, 1},
        {SavingState::firstSave(1, 3), 59.99, 0},
        {SavingState::firstSave(1, 3), 75.0, 1},
        {stopped, 2.99, 0},
        {stopped, 3.0, 1},
        {SavingState::cannotReadBear(BearAccess::noPermission()), 2.5, 0},
        {SavingState::cannotReadBear(BearAccess::noPermission()), 3.0, 1},
        {SavingState::checking(), 3.0, 1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.state) + " after " + std::to_string(c.since));
        // State and time are set anew for each case, because a pass run by the case before has
        // changed both.
        onQueue([&] {
            SaverTestPeer::current(*saver) = c.state;
            SaverTestPeer::lastPass(*saver) = start;
        });
        EXPECT_EQ(tickAt(c.since), c.passes);
        if (c.passes) {
            EXPECT_EQ(SaverTestPeer::lastPass(*saver), start + c.since);
        }
    }
}

TEST_F(SaverTimingTest, WhileBearCannotBeReadAPassRunsEveryThreeSeconds) {
    access = [] { return BearAccess::unreadable(QStringLiteral("database is locked")); };
    onQueue([&] { SaverTestPeer::fullPass(*saver); });
    // The pass at second 3 starts the count again, so the next ones fall at 6 and 9.
    std::vector<int> passes;
    for (int second = 1; second <= 9; ++second)
        passes.push_back(tickAt(second));
    // Measured from the start of the previous pass; the repeated answer is published once.
    EXPECT_EQ(passes, (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_TRUE(SaverTestPeer::current(*saver).is(Kind::cannotReadBear));
}

TEST_F(SaverTimingTest, ABurstOfWritesLeadsToOnePassAfterItEnds) {
    std::vector<int> passAt;
    // Each edit comes before its tick, so the stamp changes every second up to 70 and the gap
    // keeps starting over. The stamp seen at 70 still holds at 71 and settles at 72.
    for (int second = 1; second <= 75; ++second) {
        if (second <= 70)
            sim->editNote(ids[0], QStringLiteral("Edit %1").arg(second));
        if (tickAt(second))
            passAt.push_back(second);
    }
    // Only the 60-second rule runs a pass during the writes; the quiet gap settles 2 s after the last.
    EXPECT_EQ(passAt, (std::vector<int>{60, 72}));
    // The seeded text, the edit present at second 60 and the last edit at 70. The edits in between
    // were overwritten before a pass could see them.
    EXPECT_EQ(history()->versionsOfNote(ids[0]).size(), 3u);
}

TEST_F(SaverTimingTest, AStampThatChangesBackToTheLastPassesIsNoChange) {
    const QString wal = databasePath() + QStringLiteral("-wal");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(wal).constData(), &before), 0);
    // Moves only the modification time, five seconds ahead, and keeps the access time. The
    // contents stay as they are.
    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(wal).constData(), later, 0), 0);
    EXPECT_EQ(tickAt(1), 0);
    const timespec back[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(wal).constData(), back, 0), 0);
    // Runs far past the two seconds a changed stamp would need to settle, and stays below the
    // 60-second limit, which would run a pass anyway.
    for (int second = 2; second <= 10; ++second)
        EXPECT_EQ(tickAt(second), 0) << second;
}

TEST_F(SaverTimingTest, AChangeDuringAPassGetsAPassOfItsOwn) {
    // The stamp is taken before the pass, so an edit that lands while the pass runs still shows afterwards.
    bool edited = false;
    access = [&] {
        // std::exchange lets only the first access check make the edit. The pass that follows
        // would otherwise change the database again and never come to rest.
        if (!std::exchange(edited, true))
            sim->editNote(ids[1], QStringLiteral("Changed during the pass"));
        return BearAccess::ready(3);
    };
    monotonic = start + 1;
    onQueue([&] { SaverTestPeer::fullPass(*saver); });
    EXPECT_EQ(history()->versionsOfNote(ids[1]).front().title, QStringLiteral("Changed during the pass"));
    EXPECT_NE(SaverTestPeer::lastStamp(*saver), fileStamp(databasePath()));
    // The tick at 2 is the first to see the new stamp, so 3.5 is too early and 4 settles it. That
    // pass takes the stamp over, which leaves nothing to do at 7.
    EXPECT_EQ(tickAt(2), 0);
    EXPECT_EQ(tickAt(3.5), 0);
    EXPECT_EQ(tickAt(4), 1);
    EXPECT_EQ(tickAt(7), 0);
    // Still two versions: the first pass had already read the edit, and the extra pass found the
    // same text.
    EXPECT_EQ(history()->versionsOfNote(ids[1]).size(), 2u);
}

TEST_F(SaverTimingTest, AReplacedHistoryFileGetsAPassAtOnce) {
    // Keeping the old store open also keeps its deleted file in existence, so the new file cannot
    // be given the same file number.
    const auto old = history();
    EXPECT_EQ(tickAt(1), 0);
    const QString path = old->databasePath();
    QFile::remove(path);
    // Puts a new, empty history at the same path, without the Saver being told.
    HistoryStore::open(old->folder);
    // Only two seconds after the first pass and with Bear unchanged, so neither the 60-second
    // limit nor the quiet gap can have caused this pass.
    EXPECT_EQ(tickAt(2), 1);
    const auto fresh = saver->openHistory();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->openedFileID, fileAttributes(path).fileNumber);
    EXPECT_EQ(fresh->savedMarks().size(), 3u);
    EXPECT_EQ(saver->store(), fresh);
    EXPECT_EQ(tickAt(3), 0);
}

TEST_F(SaverTimingTest, AFullCheckRunsHourlyAndAgainUntilOneEndsInSaving) {
    // Returns the time of the last full check that counted, which shows whether the pass just run
    // was one.
    const auto fullPassAt = [&](double seconds) {
        monotonic = start + seconds;
        onQueue([&] { SaverTestPeer::fullPass(*saver); });
        return SaverTestPeer::lastFullCheck(*saver);
    };
    EXPECT_EQ(fullPassAt(3599), start);
    access = [] { return BearAccess::noPermission(); };
    // A full check is due at 3600, but the pass ends in cannotReadBear, so the old time stays and
    // the check remains due.
    EXPECT_EQ(fullPassAt(3600), start);
    EXPECT_TRUE(SaverTestPeer::current(*saver).is(Kind::cannotReadBear));
    access = [] { return BearAccess::ready(3); };
    // The first pass to end in saving makes up for the missed check. The hour then runs from 3700,
    // so 7299, at 3599 seconds, is one second short.
    EXPECT_EQ(fullPassAt(3700), start + 3700);
    EXPECT_EQ(fullPassAt(7299), start + 3700);
}

TEST_F(SaverTimingTest, PublishesChangedStatesOnlyAndInOrder) {
    // The first pass's states are delivered before the test listens.
    QCoreApplication::processEvents();
    std::vector<SavingState> seen;
    QObject::connect(saver.get(), &Saver::stateChanged,
                     [&](const SavingState& state) { seen.push_back(state); });
    const SavingState stopped = SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("busy")));
    onQueue([&] {
        // Two of the six states repeat the one before and are dropped. The two saving states
        // differ in their time, so both go out.
        for (const SavingState& state : {SavingState::firstSave(1, 2), SavingState::firstSave(1, 2), stopped,
                                         stopped, SavingState::saving(9, 0), SavingState::saving(10, 0)})
            SaverTestPeer::publish(*saver, state);
    });
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 4; }));
    // Gives a surplus state the chance to arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector{SavingState::firstSave(1, 2), stopped, SavingState::saving(9, 0),
                                 SavingState::saving(10, 0)}));
    EXPECT_EQ(saver->state(), SavingState::saving(10, 0));
}

TEST_F(SaverTimingTest, EachNewStopIsLoggedOnceWithWhyItStopped) {
    LogCapture log;
    const SavingState unwritable = SavingState::stopped(
        SavingStop::historyUnwritable(QStringLiteral("attempt to write a readonly database")));
    const SavingState full = SavingState::stopped(SavingStop::diskFull());
    onQueue([&] {
        // The second diskFull is logged again because saving had resumed in between, while the
        // repeated unwritable state directly after the first is not.
        for (const SavingState& state :
             {unwritable, unwritable, full, SavingState::saving(9, 0), SavingState::saving(10, 0), full})
            SaverTestPeer::publish(*saver, state);
    });
    EXPECT_EQ(log.lines(), (QStringList{
                               "Quillby could not save its notes: attempt to write a readonly database",
                               "Quillby could not save its notes: The disk is full.",
                               "Quillby could not save its notes: The disk is full.",
                           }));
}

TEST_F(SaverTimingTest, SaveNowRunsAnotherPassAndSaysWhetherItEndedInSaving) {
    const int before = checks;
    EXPECT_TRUE(saveNowAndWait(*saver));
    EXPECT_TRUE(saveNowAndWait(*saver));
    // Two calls give two access checks, so a request is not skipped because a pass has only just
    // run.
    EXPECT_EQ(checks - before, 2);
    access = [] { return BearAccess::bearMissing(); };
    EXPECT_FALSE(saveNowAndWait(*saver));
}

TEST_F(SaverTimingTest, APokeRunsAPassSoon) {
    const int before = checks;
    saver->poke();
    EXPECT_TRUE(waitFor([&] { return checks > before; }));
    // The pass goes on after its access check and reads the fixture's clocks; let it end first.
    onQueue([] {});
}

TEST_F(SaverTimingTest, WorkQueuedForASaverThatIsGoneDoesNothing) {
    // Only a weak pointer goes into the queued work, since a shared one would itself keep the
    // Saver alive.
    std::weak_ptr<Saver> weak = saver;
    // Holds the queue until the last owner has let go, so the poke behind it finds the Saver gone.
    saver->queue.async([weak] {
        QElapsedTimer elapsed;
        elapsed.start();
        // The time limit ends the wait if another owner still holds the Saver, so the test fails
        // and does not hang.
        while (!weak.expired() && elapsed.elapsed() < 5000)
            std::this_thread::yield();
    });
    saver->poke();
    // Read while the queue is still held up, so the poke cannot have run a check yet.
    const int before = checks;
    saver.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(checks, before);
}

TEST_F(SaverFixture, StartRunsAFullCheckAtOnceThenTicksEverySecond) {
    saver->start();
    ASSERT_TRUE(waitFor([&] { return checks == 1; }));
    // The count rises in the middle of the pass. Going through the queue waits until that pass has
    // ended and its results are recorded.
    onQueue([&] {
        // Inside a lambda this returns from the lambda only, which is enough because the lines
        // that use the timer are in it too.
        ASSERT_TRUE(SaverTestPeer::timer(*saver));
        EXPECT_EQ(SaverTestPeer::timer(*saver)->interval(), 1000);
        EXPECT_TRUE(SaverTestPeer::timer(*saver)->isActive());
        EXPECT_EQ(SaverTestPeer::lastFullCheck(*saver), monotonic);
    });
}

TEST_F(SaverFixture, TheFolderWatchChecksAtOnceAndIsMadeAgainAfterTheFolderWent) {
    onQueue([&] { SaverTestPeer::watchBearFolder(*saver); });
    onQueue([&] { EXPECT_TRUE(SaverTestPeer::folderWatch(*saver)); });
    sim->createNote(QStringLiteral("Seen by the watch"));
    const FileStamp changed = fileStamp(sim->databasePath);
    // The Saver's timer was not started and no tick is run here, so only the folder watch can have
    // brought the new stamp to the quiet gap.
    EXPECT_TRUE(
        waitFor([&] { return onQueue([&] { return SaverTestPeer::quiet(*saver).seen == changed; }); }));

    const QString folder = sim->dataFolder;
    const QString moved = home.file(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(folder, moved));
    // Once its folder has moved away the Saver drops the watch by itself. The tick after the
    // folder is back has to make a new one.
    EXPECT_TRUE(waitFor([&] { return onQueue([&] { return !SaverTestPeer::folderWatch(*saver); }); }));
    ASSERT_TRUE(QDir().rename(moved, folder));
    monotonic += 0.5;
    onQueue([&] { SaverTestPeer::tick(*saver); });
    onQueue([&] {
        EXPECT_TRUE(SaverTestPeer::folderWatch(*saver) && !SaverTestPeer::folderWatch(*saver)->isDead());
    });
}

} // namespace
