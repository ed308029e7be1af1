/*
 * Puts saving through failures and checks both the state a pass reports and what the history holds
 * afterwards. The faults are a process killed midway, a locked or broken Bear database, a history
 * file that may not grow and attachment copies that cannot be written. Where a fault can be
 * lifted, the test lifts it and runs another pass, which has to end in saving with nothing lost.
 * The two query helpers open a history by its folder, so they also read what another process wrote
 * or what a released Saver left behind.
 */
#include "SaverFixture.h"
#include "support/FileFault.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/SaverTestPeer.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;

// Everything a history holds but its row ids, in a stable order, one line per row.
QStringList historyDump(const QString& folder) {
    const auto store = HistoryStore::open(folder);
    // Each number is how many columns its query selects and bounds the loop that joins a row, so
    // it has to change along with the column list. Row ids may differ between two equal histories,
    // so the latest version is given as the comparison v.id = n.latest_version and a password as
    // its digest.
    const std::pair<QString, int> queries[] = {
        {QStringLiteral("SELECT id, title, created, locked, archived, trashed, trashed_at, gone_at, mark, "
                        "latest_hash, changed_at FROM notes ORDER BY id"),
         11},
        {QStringLiteral(
             "SELECT v.note_id, v.saved_at, v.changed_at, v.title, hex(v.text), hex(v.locked_data), "
             "v.locked_key_id, p.digest, v.device, v.content_hash, v.changed_by, "
             "v.id = n.latest_version FROM versions v JOIN notes n ON n.id = v.note_id "
             "LEFT JOIN passwords p ON p.id = v.password_id ORDER BY v.note_id, v.id"),
         12},
        {QStringLiteral("SELECT v.note_id, a.position, a.bear_file_id, a.filename, a.size, a.file FROM "
                        "version_attachments a JOIN versions v ON v.id = a.version_id ORDER BY v.note_id, "
                        "a.position"),
         6},
        {QStringLiteral("SELECT file, size, saved_at FROM attachments ORDER BY file"), 3},
        {QStringLiteral("SELECT bear_file_id, size, modified, file FROM bear_files ORDER BY bear_file_id"),
         4},
        {QStringLiteral("SELECT key, value FROM status ORDER BY key"), 2},
    };
    QStringList lines;
    // Held across all the queries, because they use the store's connection directly.
    std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
    for (const auto& [query, columns] : queries) {
        // A plain int for the lambda to capture, since not every compiler lets a lambda capture a
        // structured binding.
        const int count = columns;
        for (const QString& line :
             HistoryStoreTestPeer::db(*store).rows(query, {}, [count](const SQLiteRow& row) {
                 // NULL is spelled out so that a missing value and an empty text give different
                 // lines.
                 QStringList values;
                 for (int i = 0; i < count; ++i)
                     values << (row.isNull(i) ? QStringLiteral("NULL") : row.textOrEmpty(i));
                 return values.join(QLatin1Char('|'));
             }))
            lines << line;
    }
    // The file names on disk are added as well, hidden ones included, so a leftover file that no
    // row mentions also makes two dumps differ. File contents are not compared.
    lines << QDir(store->attachmentsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return lines;
}

std::vector<QString> firstColumn(const QString& folder, const QString& sql) {
    const auto store = HistoryStore::open(folder);
    std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
    return HistoryStoreTestPeer::db(*store).rows(sql, {},
                                                 [](const SQLiteRow& row) { return row.textOrEmpty(0); });
}

struct SaverFaultTest : SaverFixture {};

// A forked child saves and writes one byte to a pipe for each progress report. The parent kills it
// after 120 bytes, checks the half-filled history, finishes the first save with its own Saver and
// compares the result with a run that was never interrupted.
TEST_F(SaverFaultTest, AFirstSaveKilledMidwayIsFinishedAfterARestart) {
    sim->seed(SeedOptions{.count = 300,
                          .attachmentShare = 0.1,
                          .lockedShare = 0.05,
                          .textBytes = 400,
                          .attachmentBytes = 3000});
    const QString folder = HistoryStore::defaultFolder();

    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child saves on its own thread; the Saver's queue did not come along with the fork.
        ::close(progress[0]);
        SaverTestPeer::savePass(*saver, true, [&](const SavingState&) {
            if (::write(progress[1], "n", 1) != 1)
                _exit(2);
        });
        // _exit skips the destructors and exit handlers inherited from the parent, so the child
        // neither cleans up the fixture nor goes on with the remaining tests.
        _exit(0);
    }
    ::close(progress[1]);
    char byte;
    int saved = 0;
    // read returns 0 once the child has ended, but only because the parent closed its own write
    // end above. With that end open, a child that died early would leave this loop waiting
    // forever.
    while (saved < 120 && ::read(progress[0], &byte, 1) == 1)
        ++saved;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    // Asserted only after the child has been killed and reaped, so a failure here leaves no
    // process behind.
    ASSERT_EQ(saved, 120) << "the saving child ended early";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(firstColumn(folder, QStringLiteral("PRAGMA integrity_check")), std::vector<QString>{"ok"});
    // The child runs on until the signal lands, so the count is a range: at least the 120 notes
    // reported, and below 300 to show that the kill came midway.
    const auto notesSaved = firstColumn(folder, QStringLiteral("SELECT COUNT(*) FROM notes"));
    EXPECT_GE(notesSaved.front().toInt(), 120);
    EXPECT_LT(notesSaved.front().toInt(), 300);
    EXPECT_TRUE(
        firstColumn(folder, QStringLiteral("SELECT value FROM status WHERE key = 'firstSaveDone'")).empty());

    // The restart goes on with the first save where the killed one stopped.
    std::vector<SavingState> resumed;
    // Progress that begins at 120 or more shows that notes saved by the killed child are counted,
    // not saved again from zero.
    EXPECT_EQ(pass(true, &resumed), SavingState::saving(now, 0));
    ASSERT_FALSE(resumed.empty());
    EXPECT_GE(resumed.front().saved, 120);
    EXPECT_EQ(resumed.back(), SavingState::firstSave(300, 300));

    // An uninterrupted run on the same library holds exactly the same.
    SaverSetup setup;
    // The reference run reads the same Bear library and the same fixed clock, so the saved times
    // agree too. Only the history folder differs.
    setup.bear = saver->bear;
    setup.historyFolder = home.file(QStringLiteral("uninterrupted"));
    setup.check = [] { return BearAccess::ready(0); };
    setup.clock = [this] { return now; };
    setup.capacity = [](const QString&) { return std::optional<uint64_t>(uint64_t(1) << 40); };
    auto reference = Saver::make(std::move(setup));
    EXPECT_EQ(reference->queue.sync([&] { return SaverTestPeer::savePass(*reference, true, {}); }),
              SavingState::saving(now, 0));
    // Both Savers are let go first, so that the dumps read histories no Saver is working on.
    saver.reset();
    reference.reset();
    const QStringList expected = historyDump(home.file(QStringLiteral("uninterrupted")));
    // 300 notes with at least one version each already give 600 lines, and attachments add more.
    // This keeps two equally empty dumps from passing as equal.
    EXPECT_GT(expected.size(), 600);
    // Joined into one string because googletest shows a line-by-line difference for unequal
    // multi-line strings.
    EXPECT_EQ(historyDump(folder).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(SaverFaultTest, BearLockedLongerThanTheBusyTimeoutStopsThePassUntilItIsFree) {
    const auto ids = sim->seed(SeedOptions{.count = 4, .textBytes = 200});
    ASSERT_TRUE(pass(true).is(Kind::saving));
    const Seconds levelAt = now;
    // The clock moves on so that the first pass's time can be told from that of the pass that
    // fails.
    now += 60;
    sim->editNote(ids[2], QStringLiteral("Edited before the lock"));
    // Exclusive locking keeps even readers of a WAL database out; it needs the only connection.
    sim.reset();
    auto holder = SQLiteConnection::open(bearDatabasePath(home.path()), false);
    holder->run(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    holder->run(QStringLiteral("BEGIN EXCLUSIVE"));

    EXPECT_EQ(pass(), SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("database is locked"))));
    EXPECT_EQ(saver->openHistory(), history()) << "Bear's lock is no reason to reopen the history";
    EXPECT_EQ(history()->versionsOfNote(ids[2]).size(), 1u);
    EXPECT_EQ(history()->savedMarks().size(), 4u);
    // Still the time of the first pass: a pass that could not read Bear must not record the
    // history as level with it.
    EXPECT_EQ(status(HistoryStore::lastLevelWithBearKey), isoDateTimeText(levelAt));

    // In exclusive locking mode SQLite keeps its lock past the COMMIT. Closing the connection is
    // what lets the next pass in.
    holder->run(QStringLiteral("COMMIT"));
    holder.reset();
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
    EXPECT_EQ(history()->versionsOfNote(ids[2]).size(), 2u);
    EXPECT_EQ(history()->versionsOfNote(ids[2]).front().title, QStringLiteral("Edited before the lock"));
}

TEST_F(SaverFaultTest, ABrokenBearDatabaseGivesAStateThatSaysSo) {
    writeFile(home.file(QStringLiteral("Applications/Bear.app/Contents/Info.plist")),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>net.shinyfrog.bear</string></dict></plist>");
    // Replaces the fixture's fixed answer with the real access check, which the cannotReadBear
    // cases below depend on.
    access = [] { return checkBearAccess(); };
    sim->seed(SeedOptions{.count = 2, .textBytes = 200});
    // Closing the last connection makes SQLite fold the WAL into the main file, which is the only
    // file copied below.
    sim.reset();
    const QString path = bearDatabasePath(home.path());
    const QString pristine = home.file(QStringLiteral("pristine.sqlite"));
    ASSERT_TRUE(QFile::copy(path, pristine));

    // With sql set, the case runs it on a fresh copy of the intact database. With sql null, the
    // file consists of the garbage bytes alone.
    struct BrokenCase {
        const char* name;
        const char* sql;
        QByteArray garbage;
        SavingState expected;
    };
    // Damage that the access check meets gives cannotReadBear. A missing files table or column
    // gets past that check and shows only when the pass reads the notes, which gives stopped. An
    // empty file counts as a valid SQLite database without tables, hence the missing table and not
    // a broken file.
    const BrokenCase cases[] = {
        {"garbage", nullptr, QByteArray(16384, '\x5a'),
         SavingState::cannotReadBear(BearAccess::unreadable(QStringLiteral("file is not a database")))},
        {"an empty file", nullptr, QByteArray(),
         SavingState::cannotReadBear(BearAccess::unreadable(QStringLiteral("no such table: ZSFNOTE")))},
        {"no notes table",
         "DROP TABLE ZSFNOTE",
         {},
         SavingState::cannotReadBear(BearAccess::unreadable(QStringLiteral("no such table: ZSFNOTE")))},
        {"no files table",
         "DROP TABLE ZSFNOTEFILE",
         {},
         SavingState::stopped(SavingStop::bearUnreadable(QStringLiteral("no such table: ZSFNOTEFILE")))},
        {"a column missing",
         "ALTER TABLE ZSFNOTE DROP COLUMN ZENCRYPTIONDATE",
         {},
         SavingState::stopped(
             SavingStop::bearUnreadable(QStringLiteral("no such column: n.ZENCRYPTIONDATE")))},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite, so the previous case's file has to go first.
        QFile::remove(path);
        if (c.sql) {
            ASSERT_TRUE(QFile::copy(pristine, path));
            SQLiteConnection::open(path, false)->run(QString::fromLatin1(c.sql));
        } else {
            writeFile(path, c.garbage);
        }
        EXPECT_EQ(pass(true), c.expected);
    }
}

TEST_F(SaverFaultTest, ADiskFullDuringASaveStopsThePassAndReopensTheHistoryNextTime) {
    const auto ids = sim->seed(SeedOptions{.count = 2, .textBytes = 200});
    ASSERT_TRUE(pass(true).is(Kind::saving));
    // Holding on to the old store keeps its address in use, so the pointer comparison below cannot
    // be fooled by a new store placed there.
    const auto full = history();
    // The present page count becomes the limit, so the file cannot grow by even one page.
    const QString pages = HistoryStoreTestPeer::db(*full)
                              .rows(QStringLiteral("PRAGMA page_count"), {},
                                    [](const SQLiteRow& row) { return row.textOrEmpty(0); })
                              .front();
    // SQLite answers SQLITE_FULL once the file may not grow.
    HistoryStoreTestPeer::db(*full).run(QStringLiteral("PRAGMA max_page_count = ") + pages);
    sim->seed(SeedOptions{.count = 40, .textBytes = 3000});

    EXPECT_EQ(pass(), SavingState::stopped(SavingStop::diskFull()));
    // The failed pass leaves no open history behind, which is what makes the next pass open a new
    // one.
    EXPECT_FALSE(saver->openHistory());
    // SQLite keeps max_page_count per connection and not in the file, so the newly opened history
    // can grow again and takes the 40 waiting notes on top of the first 2.
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
    EXPECT_NE(history(), full);
    EXPECT_EQ(history()->savedMarks().size(), 42u);
}

TEST_F(SaverFaultTest, AnAttachmentCopyThatCannotBeWrittenStopsThePassUntilTheDiskTakesWritesAgain) {
    struct Case {
        const char* name;
        int error;
        bool diskFull;
    };
    for (const Case& c : {Case{"ENOSPC", ENOSPC, true}, Case{"EIO", EIO, false}}) {
        SCOPED_TRACE(c.name);
        // Each round adds three notes that all carry attachments, so the pass under the fault has
        // new files to copy.
        sim->seed(SeedOptions{.count = 3, .attachmentShare = 1.0, .textBytes = 200, .attachmentBytes = 2000});
        // The lambda limits the fault's lifetime: it ends on return, before the pass that has to
        // succeed.
        const SavingState stopped = [&] {
            const WriteFault fault(history()->attachmentsFolder(), c.error);
            return pass(true);
        }();
        // An assertion and not an expectation, because the lines below read the stop, which only a
        // stopped state is sure to hold.
        ASSERT_TRUE(stopped.is(Kind::stopped));
        if (c.diskFull) {
            EXPECT_EQ(stopped, SavingState::stopped(SavingStop::diskFull()));
        } else {
            EXPECT_EQ(stopped.stop->kind, SavingStop::Kind::historyUnwritable);
            EXPECT_TRUE(stopped.stop->message.endsWith(QString::fromLocal8Bit(strerror(EIO))))
                << stopped.stop->message.toStdString();
        }
        EXPECT_TRUE(pass(true).is(Kind::saving));
    }
}

} // namespace
