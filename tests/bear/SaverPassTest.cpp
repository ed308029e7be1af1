/*
 * Drives single save passes and checks the state they answer with, the progress they report and
 * what they leave in the history. A pass asks for access to Bear before it touches the history,
 * needs enough free space, saves notes in batches, marks those that left Bear as gone and records
 * when the history was level. Notes that were unlocked are held back for a while first. The last
 * tests cover how errors become states and which store the Saver hands out when the file is
 * missing, broken or replaced.
 */
#include "SaverFixture.h"
#include "platform/PlatformError.h"
#include "store/HistoryError.h"
#include "support/LogCapture.h"
#include "support/SaverTestPeer.h"

#include <QDir>
#include <QFile>
#include <thread>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;

struct SaverPassTest : SaverFixture {
    std::vector<QString> seed(int count) { return sim->seed(SeedOptions{.count = count, .textBytes = 200}); }

    std::optional<NoteSummary> note(const QString& id) { return history()->noteSummary(id); }

    // Replaces the history file with a new, empty history of the same name.
    void replaceHistoryFile() {
        // The new history is made in a folder of its own and closed again at once, so only a
        // finished file is moved into place.
        const QString other = home.file(QStringLiteral("other"));
        HistoryStore::open(other);
        const QString path = joinPath(HistoryStore::defaultFolder(), QStringLiteral("history.sqlite"));
        // rename() replaces an existing target in one step, which QFile::rename refuses to do. A
        // store that has the old file open keeps reading that one.
        ASSERT_EQ(::rename(QFile::encodeName(joinPath(other, QStringLiteral("history.sqlite"))).constData(),
                           QFile::encodeName(path).constData()),
                  0);
    }
};

TEST_F(SaverPassTest, AnEmptyLibraryIsLevelAtOnce) {
    // With no notes to save, the first save counts as done, and both status times are the same
    // reading of the clock.
    const SavingState answer = pass(true);
    EXPECT_EQ(answer, SavingState::saving(now, 0));
    const QString text = isoDateTimeText(now);
    EXPECT_EQ(status(HistoryStore::firstSaveDoneKey), text);
    EXPECT_EQ(status(HistoryStore::lastLevelWithBearKey), text);
}

TEST_F(SaverPassTest, FirstSaveReportsEveryNoteAndWritesTheStatusOnce) {
    const auto ids = seed(120);
    std::vector<SavingState> progress;
    ASSERT_TRUE(pass(true, &progress).is(Kind::saving));
    ASSERT_EQ(progress.size(), 120u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], SavingState::firstSave(int64_t(i + 1), 120));
    EXPECT_EQ(history()->savedMarks().size(), 120u);

    // Later passes report no progress and keep the first save's time.
    const QString firstDone = *status(HistoryStore::firstSaveDoneKey);
    // Moving the clock makes the two status times differ, so the checks below can tell that only
    // the level time was written again.
    now += 100;
    sim->editNote(ids[7], QStringLiteral("Edited"));
    progress.clear();
    EXPECT_EQ(pass(false, &progress), SavingState::saving(now, 0));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(status(HistoryStore::firstSaveDoneKey), firstDone);
    EXPECT_EQ(status(HistoryStore::lastLevelWithBearKey), isoDateTimeText(now));
    EXPECT_EQ(history()->versionsOfNote(ids[7]).size(), 2u);
}

TEST_F(SaverPassTest, EachBatchOfFiftyReadsBearAfreshAndLetsGoBeforeSaving) {
    seed(120);
    // The first column of wal_checkpoint is its busy flag: 0 when the checkpoint went through, 1
    // when another connection stood in its way.
    std::vector<int64_t> walBusy;
    int saved = 0;
    const SavingState answer = onQueue([&] {
        return SaverTestPeer::savePass(*saver, true, [&](const SavingState& state) {
            ++saved;
            // No read transaction of ours may stand in the way of a checkpoint while notes are saved.
            walBusy.push_back(std::stoll(sim->db()
                                             .rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {},
                                                   [](const SQLiteRow& row) { return row.textOrEmpty(0); })
                                             .front()
                                             .toStdString()));
            // A note added after the first batch shows in the next batch's count.
            if (saved == 50)
                sim->createNote(QStringLiteral("Added between batches"));
            // The note is created during the 50th report, whose batch had already counted 120. The
            // 51st report belongs to a batch that read Bear again, so it counts 121.
            EXPECT_EQ(state.of, saved <= 50 ? 120 : 121) << saved;
        });
    });
    EXPECT_TRUE(answer.is(Kind::saving));
    // The note added on the way is saved in the same pass.
    EXPECT_EQ(saved, 121);
    EXPECT_EQ(std::count(walBusy.begin(), walBusy.end(), 0), 121);
}

TEST_F(SaverPassTest, AnswersCannotReadBearWithoutOpeningTheHistory) {
    access = [] { return BearAccess::noPermission(); };
    EXPECT_EQ(pass(), SavingState::cannotReadBear(BearAccess::noPermission()));
    EXPECT_FALSE(saver->openHistory());
    // Not even the folder was made, so the access check comes before any work on the history.
    EXPECT_FALSE(QFileInfo::exists(HistoryStore::defaultFolder()));
}

TEST_F(SaverPassTest, StopsBelowTheMinimumFreeSpace) {
    struct SpaceCase {
        std::optional<uint64_t> free;
        std::optional<SavingState> expected;
    };
    // The limit is 200 MiB, which is 200 × 1024 × 1024 = 209,715,200 bytes. Exactly that much is
    // enough and one byte less is not. An unknown amount counts as too little.
    const SpaceCase cases[] = {
        {209'715'199, SavingState::stopped(SavingStop::diskFull())},
        {std::nullopt, SavingState::stopped(SavingStop::diskFull())},
        {0, SavingState::stopped(SavingStop::diskFull())},
        {209'715'200, SavingState::saving(now, 0)},
    };
    for (const SpaceCase& c : cases) {
        // The trace shows an unknown amount as the largest 64-bit number, because -1 is converted
        // to an unsigned value.
        SCOPED_TRACE(c.free.value_or(-1));
        freeSpace = c.free;
        EXPECT_EQ(pass(), c.expected);
        // A full disk is no reason to reopen the history.
        EXPECT_TRUE(saver->openHistory());
    }
}

TEST_F(SaverPassTest, FreeSpaceThatCannotBeAskedIsAHistoryFailure) {
    SaverSetup setup;
    setup.bear = BearLibrary(bearDataFolder(home.path()));
    setup.check = [] { return BearAccess::ready(0); };
    // The query throws instead of answering. The pass has to turn that into a state, since the
    // exception must not leave the queue.
    setup.capacity = [](const QString&) -> std::optional<uint64_t> {
        throw PlatformError::fromErrno(EIO, QStringLiteral("Free space"));
    };
    auto failing = Saver::make(std::move(setup));
    const SavingState answer =
        failing->queue.sync([&] { return SaverTestPeer::savePass(*failing, false, {}); });
    EXPECT_EQ(answer, SavingState::stopped(SavingStop::historyUnwritable(
                          QStringLiteral("Free space: ") + QString::fromLocal8Bit(strerror(EIO)))));
    // Unlike a low amount of free space, a failed query makes the Saver let go of its store.
    EXPECT_FALSE(failing->openHistory());
    // The program's own capacity query reads the volume, and says so when it cannot.
    EXPECT_GT(volumeCapacity(home.path()).value_or(0), 0u);
    EXPECT_THROW(volumeCapacity(home.file(QStringLiteral("missing/folder"))), PlatformError);
}

TEST_F(SaverPassTest, AHistoryThatCannotBeOpenedStopsThePassAndIsTriedAgain) {
    // While a plain file has the folder's name, the folder cannot be created and opening fails.
    writeFile(HistoryStore::defaultFolder(), "a file where the folder belongs");
    const SavingState answer = pass();
    ASSERT_TRUE(answer.is(Kind::stopped));
    EXPECT_EQ(answer.stop->kind, SavingStop::Kind::historyUnwritable);
    EXPECT_FALSE(answer.stop->message.isEmpty());
    EXPECT_FALSE(saver->openHistory());

    QFile::remove(HistoryStore::defaultFolder());
    EXPECT_TRUE(pass().is(Kind::saving));
}

TEST_F(SaverPassTest, AHistoryFileReplacedBetweenTwoSavesEndsThePass) {
    const auto ids = seed(5);
    std::vector<SavingState> progress;
    const SavingState answer = onQueue([&] {
        return SaverTestPeer::savePass(*saver, true, [&](const SavingState& state) {
            // The swap happens in the first note's report, which puts it after one save and before
            // the next.
            if (progress.empty())
                replaceHistoryFile();
            progress.push_back(state);
        });
    });
    EXPECT_EQ(answer, SavingState::stopped(SavingStop::historyUnwritable(
                          QStringLiteral("The file “history.sqlite” doesn’t exist."))));
    // The second note is not reported, so the pass noticed the missing file before it counted that
    // save.
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_FALSE(saver->openHistory());

    // The next pass works on the new file and finishes the first save there.
    progress.clear();
    EXPECT_TRUE(pass(true, &progress).is(Kind::saving));
    // The new file knows none of the notes, so all five are saved again and reported as a first
    // save.
    EXPECT_EQ(progress.size(), 5u);
    EXPECT_EQ(history()->savedMarks().size(), 5u);
}

TEST_F(SaverPassTest, NotesThatLeftBearAreMarkedGoneOnce) {
    const auto ids = seed(3);
    ASSERT_TRUE(pass(true).is(Kind::saving));
    // More changed notes than one batch, so every batch lists the deleted note again.
    seed(60);
    // One note is deleted and the other purged. An ordinary pass marks both as gone.
    sim->deleteNote(ids[0]);
    sim->purgeNote(ids[1]);
    const Seconds passStart = now;
    // From here each reading moves the clock by a second. Both notes must still carry `passStart`,
    // so the pass takes the time once, at its start, and a later batch does not overwrite it.
    clockStep = 1;
    ASSERT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(note(ids[0])->gone, passStart);
    EXPECT_EQ(note(ids[1])->gone, passStart);
    EXPECT_FALSE(note(ids[2])->gone);
}

TEST_F(SaverPassTest, AFullCheckLeavesNotesThatVanishedWithoutATraceToTheNextOrdinaryPass) {
    const auto ids = seed(2);
    ASSERT_TRUE(pass(true).is(Kind::saving));
    // A purged note leaves nothing behind in Bear, while a deleted one can still be recognised as
    // deleted.
    sim->purgeNote(ids[0]);
    sim->deleteNote(ids[1]);
    // A full check marks only the note that Bear shows as deleted. One that is merely absent has
    // to wait for an ordinary pass.
    ASSERT_TRUE(pass(true).is(Kind::saving));
    EXPECT_FALSE(note(ids[0])->gone);
    EXPECT_TRUE(note(ids[1])->gone);
    ASSERT_TRUE(pass(false).is(Kind::saving));
    EXPECT_TRUE(note(ids[0])->gone);
}

TEST_F(SaverPassTest, AFullCheckSavesWhatTheChangeMarkDoesNotShow) {
    const auto ids = seed(3);
    ASSERT_TRUE(pass(true).is(Kind::saving));
    // Same length, same modification date: the change mark stays the same.
    sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZTEXT = replace(ZTEXT, 'e', 'o') WHERE Z_PK = ?"),
                  {SQLValue::integer(sim->pk(ids[1]))});
    // An ordinary pass goes by the change mark, so it passes over this edit and saves no version.
    ASSERT_TRUE(pass(false).is(Kind::saving));
    EXPECT_EQ(history()->versionsOfNote(ids[1]).size(), 1u);
    ASSERT_TRUE(pass(true).is(Kind::saving));
    EXPECT_EQ(history()->versionsOfNote(ids[0]).size(), 1u);
    // A full check compares the content itself. The changed note gets its second version, and the
    // untouched ones on either side stay at one.
    EXPECT_EQ(history()->versionsOfNote(ids[1]).size(), 2u);
    EXPECT_EQ(history()->versionsOfNote(ids[2]).size(), 1u);
}

// These tests follow the wait between an unlock in Bear and the saving of the readable text. The
// history keeps the start of that wait, so it carries on from one pass to the next.
struct LockFollowUp : SaverPassTest {
    QString id;

    // A note saved while locked, then unlocked in Bear: held until the unlock is confirmed.
    void SetUp() override {
        id = sim->createNote(QStringLiteral("Secret\nplans"));
        sim->lockNote(id);
        ASSERT_TRUE(pass(true).is(Kind::saving));
        ASSERT_TRUE(note(id)->locked);
        sim->unlockNote(id);
    }

    // Gives no value when no wait is recorded for the note, which is the case before the first
    // pass after the unlock and again once the wait is over.
    std::optional<HistoryStore::ReadableSince> entry() {
        const auto entries = history()->readableSinceEntries();
        const auto found = entries.find(id);
        return found == entries.end() ? std::nullopt : std::optional(found->second);
    }
};

TEST_F(LockFollowUp, AnUnlockIsConfirmedAfterSixHundredSeconds) {
    const Seconds since = now;
    // The pass that first finds the note readable records the time and holds the note back. The 1
    // in the state counts it.
    EXPECT_EQ(pass(), SavingState::saving(now, 1));
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->since, since);

    // One second short, the note is still held back and counts as locked. The recorded start must
    // not move with each pass, or the wait would never end.
    now = since + 599;
    EXPECT_EQ(pass(), SavingState::saving(now, 1));
    EXPECT_TRUE(note(id)->locked);
    EXPECT_EQ(entry()->since, since);

    // Exactly 600 seconds are enough. The readable text becomes the second version, and the entry
    // is removed along with the wait.
    now = since + 600;
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
    EXPECT_FALSE(note(id)->locked);
    EXPECT_EQ(history()->versionsOfNote(id).size(), 2u);
    EXPECT_FALSE(entry());
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
}

TEST_F(LockFollowUp, ANewSignatureOrAFutureTimeStartsTheWaitAgain) {
    ASSERT_TRUE(pass().is(Kind::saving));
    // Halfway through the wait the encryption date changes. That counts as a new unlock, so the
    // start moves to this pass and the 300 seconds already waited are lost.
    now += 300;
    sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZENCRYPTIONDATE = ZENCRYPTIONDATE + 1 WHERE Z_PK = ?"),
                  {SQLValue::integer(sim->pk(id))});
    ASSERT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(entry()->since, now);

    // Setting the clock back puts the recorded start 50 seconds in the future. Kept as it is, it
    // would make the wait longer than 600 seconds, so it is replaced by the present time.
    const Seconds later = now;
    now -= 50; // the clock was set back
    ASSERT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(entry()->since, now);
    EXPECT_NE(entry()->since, later);
}

TEST_F(LockFollowUp, AnEntryOfANoteLockedAgainIsDeleted) {
    ASSERT_TRUE(pass().is(Kind::saving));
    ASSERT_TRUE(entry());
    sim->lockNote(id);
    // A note that is locked again is no longer waiting for anything, so it is not counted as held
    // back.
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
    EXPECT_FALSE(entry());
}

TEST_F(SaverPassTest, ADiskFullErrorIsKnownThroughItsUnderlyingErrors) {
    const auto sqlite = [](int code) { return std::make_shared<SQLiteError>(code, QStringLiteral("full")); };
    // EIO by itself does not mean a full disk, so a wrapped case can be true only through the
    // error underneath.
    const auto wrapped = [](std::shared_ptr<const Failure> underlying) {
        return PlatformError::posix(EIO, QStringLiteral("write failed"), std::move(underlying));
    };
    struct DiskFullCase {
        const char* name;
        std::shared_ptr<const std::exception> error;
        bool full;
    };
    // An extended SQLite code keeps the basic code in its low eight bits. 13 + 256 × 3 = 781 still
    // means SQLITE_FULL, while 10 + 256 × 13 = 3338 has 10 there and is another error, although 13
    // appears in its upper part.
    const DiskFullCase cases[] = {
        {"SQLITE_FULL", sqlite(13), true},
        {"SQLITE_FULL with extended bits", sqlite(13 + 256 * 3), true},
        {"another SQLite error", sqlite(10 + 256 * 13), false},
        {"ENOSPC", std::make_shared<PlatformError>(PlatformError::fromErrno(ENOSPC, {})), true},
        {"EDQUOT", std::make_shared<PlatformError>(PlatformError::fromErrno(EDQUOT, {})), true},
        {"EIO", std::make_shared<PlatformError>(PlatformError::fromErrno(EIO, {})), false},
        {"a file error without a cause", std::make_shared<PlatformError>(wrapped({})), false},
        {"write out of space",
         std::make_shared<PlatformError>(PlatformError::posix(ENOSPC, QStringLiteral("out of space"))), true},
        {"wrapped SQLite", std::make_shared<PlatformError>(wrapped(sqlite(13 + 256 * 2))), true},
        {"wrapped twice",
         std::make_shared<PlatformError>(wrapped(std::make_shared<PlatformError>(
             wrapped(std::make_shared<PlatformError>(PlatformError::fromErrno(ENOSPC, {})))))),
         true},
        {"wrapped other", std::make_shared<PlatformError>(wrapped(sqlite(5))), false},
        {"history error", std::make_shared<HistoryError>(HistoryError::newerFile(3)), false},
        {"not ours", std::make_shared<std::runtime_error>("boom"), false},
    };
    for (const DiskFullCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isDiskFull(*c.error), c.full);
        // This opens the history before every case, so the check at the end of the loop shows that
        // historyFailure let go of a store that was there.
        ASSERT_TRUE(history());
        const SavingState answer = SaverTestPeer::historyFailure(*saver, *c.error);
        EXPECT_EQ(answer.stop->kind,
                  c.full ? SavingStop::Kind::diskFull : SavingStop::Kind::historyUnwritable);
        EXPECT_FALSE(saver->openHistory());
    }
    EXPECT_EQ(SaverTestPeer::historyFailure(*saver, *sqlite(1)),
              SavingState::stopped(SavingStop::historyUnwritable(QStringLiteral("full"))));
    EXPECT_EQ(SaverTestPeer::historyFailure(*saver, wrapped({})),
              SavingState::stopped(SavingStop::historyUnwritable(QStringLiteral("write failed"))));
}

TEST_F(SaverPassTest, TwoCallersAtOnceGetOneStore) {
    std::shared_ptr<HistoryStore> first;
    std::shared_ptr<HistoryStore> second;
    // Both threads ask for a store while none is open yet. `first` is read only after the join, so
    // the test itself has no race on it.
    std::thread other([&] { first = saver->store(); });
    second = saver->store();
    other.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(saver->store(), first);
}

TEST_F(SaverPassTest, AReplacedHistoryFileIsOpenedAnew) {
    const auto old = saver->store();
    old->setStatus(QStringLiteral("marker"), QStringLiteral("old"));
    replaceHistoryFile();
    // The Saver has to notice that the path now leads to another file, although its open store
    // still works.
    const auto fresh = saver->store();
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(fresh->status(QStringLiteral("marker")));
    // The holder of the old store keeps using it.
    EXPECT_EQ(old->status(QStringLiteral("marker")), QStringLiteral("old"));
    // With the file unchanged since, the same store comes back and is not opened again.
    EXPECT_EQ(saver->store(), fresh);
}

TEST_F(SaverPassTest, StoreOrLogLogsWhyAndTriesAgainNextTime) {
    writeFile(HistoryStore::defaultFolder(), "a file where the folder belongs");
    LogCapture log;
    // The failure comes back as an empty pointer and one log line, not as an exception.
    EXPECT_FALSE(saver->storeOrLog());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("Quillby could not open its history: ")));
    // Something has to follow the fixed opening words, so the reason is really in the line.
    EXPECT_GT(log.lines().front().size(), QStringLiteral("Quillby could not open its history: ").size());

    QFile::remove(HistoryStore::defaultFolder());
    EXPECT_TRUE(saver->storeOrLog());
    // A history that opens adds no line to the log.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(SavingStateTest, EqualityComparesCaseAndPayload) {
    EXPECT_NE(SavingState::saving(10.0, 0), SavingState::saving(10.5, 0));
    EXPECT_NE(SavingState::saving(10.0, 0), SavingState::saving(10.0, 1));
    EXPECT_EQ(SavingState::saving(10.0, 2), SavingState::saving(10.0, 2));
    EXPECT_EQ(SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("locked"))),
              SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("locked"))));
    // The same message under another kind of stop is a different state, so comparing the text
    // alone would not do.
    EXPECT_NE(SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("locked"))),
              SavingState::stopped(SavingStop::historyUnwritable(QStringLiteral("locked"))));
    EXPECT_NE(SavingState::firstSave(1, 2), SavingState::firstSave(2, 2));
    EXPECT_EQ(SavingState::cannotReadBear(BearAccess::ready(1)),
              SavingState::cannotReadBear(BearAccess::ready(1)));
    EXPECT_NE(SavingState::cannotReadBear(BearAccess::ready(1)),
              SavingState::cannotReadBear(BearAccess::ready(2)));
    // A default-constructed state is `checking`.
    EXPECT_EQ(SavingState::checking(), SavingState());
    EXPECT_NE(SavingState::checking(), SavingState::stopped(SavingStop::diskFull()));
}

} // namespace
