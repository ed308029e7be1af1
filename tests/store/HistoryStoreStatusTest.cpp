/*
 * Checks the records a history keeps beside its saved contents: status values, and each note's
 * mark, lock state and time of going. Several of them are status values whose key is a prefix and
 * a note id, with time and text joined by a tab; the tests write malformed ones through setStatus
 * and read them back through the typed methods. Rows are inserted with plain SQL, so nothing here
 * depends on save. The store's status and savedMarks are called with its lock held, the other
 * methods without it.
 */
#include "store/HistoryStore.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/TempHome.h"

#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>

using namespace quillby;

namespace {

struct HistoryStoreStatusTest : testing::Test {
    test::TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));

    // The row starts as trashed since 5.0 with a mark made from its id, values that the rename
    // test can see being reset. Without goneAt the note counts as present.
    void addNote(const QString& id, bool locked = false, std::optional<double> goneAt = std::nullopt) {
        HistoryStoreTestPeer::db(*store).run(
            QStringLiteral("INSERT INTO notes (id, title, locked, archived, trashed, trashed_at, gone_at, "
                           "mark) VALUES (?, 'T', ?, 0, 1, 5.0, ?, ?)"),
            {SQLValue::text(id), SQLValue::integer(locked), SQLValue::real(goneAt),
             SQLValue::text(QStringLiteral("mark-") + id)});
    }
    void addVersion(const QString& noteID) {
        HistoryStoreTestPeer::db(*store).run(
            QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, content_hash) "
                           "VALUES (?, 1, 1, 'T', 'h')"),
            {SQLValue::text(noteID)});
    }
    std::vector<QString> versionNotes() {
        return HistoryStoreTestPeer::db(*store).rows(
            QStringLiteral("SELECT note_id FROM versions ORDER BY id"), {},
            [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    }
    std::optional<QString> status(const QString& key) {
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        return store->status(key);
    }
};

} // namespace

TEST(SecondsText, RoundTripsAndAlwaysHasAFraction) {
    // Whole numbers need their .0 added, 1e-7 and 1e21 are sizes that number formatting often
    // writes with an exponent, and the nextafter value differs from 1766332800.5 in its last bit
    // only, so a lost digit shows.
    const double cases[] = {
        0.0, 12.0, 1766332800.0, 1766332800.123456, 0.1, 1e-7, 1e21, -3.5, std::nextafter(1766332800.5, 2e9)};
    for (double value : cases) {
        const QString text = secondsText(value);
        EXPECT_TRUE(text.contains(QLatin1Char('.'))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('e'))) << text.toStdString();
        EXPECT_EQ(parseSeconds(text), value) << text.toStdString();
    }
    EXPECT_EQ(secondsText(12.0), QStringLiteral("12.0"));
    EXPECT_EQ(secondsText(0.1), QStringLiteral("0.1"));
    EXPECT_FALSE(parseSeconds(QStringLiteral("abc")).has_value());
    // The whole text has to be a number; a leading 12 is not enough.
    EXPECT_FALSE(parseSeconds(QStringLiteral("12x")).has_value());
    EXPECT_FALSE(parseSeconds(QString()).has_value());
}

TEST(IsoDateTimeText, IsUtcWithWholeSeconds) {
    // The fraction is cut off: rounding .75 would give 16:00:01.
    EXPECT_EQ(isoDateTimeText(1766332800.75), QStringLiteral("2025-12-21T16:00:00Z"));
}

TEST_F(HistoryStoreStatusTest, StatusAnswersTheLatestValue) {
    EXPECT_FALSE(status(QStringLiteral("firstSaveDone")).has_value());
    store->setStatus(QStringLiteral("firstSaveDone"), QStringLiteral("a"));
    store->setStatus(QStringLiteral("firstSaveDone"), QStringLiteral("b"));
    EXPECT_EQ(status(QStringLiteral("firstSaveDone")), QStringLiteral("b"));
}

TEST_F(HistoryStoreStatusTest, ReadableSinceRoundTripsAndSkipsMalformedValues) {
    const double since = 1766332800.123456789;
    store->setReadableSince(QStringLiteral("a"), HistoryStore::ReadableSince{QStringLiteral("sig"), since});
    store->setReadableSince(QStringLiteral("empty"), HistoryStore::ReadableSince{QString(), 7.0});
    // Split at the first tab, this gives 3.0 and a signature that itself contains a tab. The next
    // three lack the tab, the number or both, and are left out without spoiling the other entries.
    store->setStatus(QStringLiteral("readableSince:tabs"), QStringLiteral("3.0\tx\ty"));
    store->setStatus(QStringLiteral("readableSince:notab"), QStringLiteral("3.0"));
    store->setStatus(QStringLiteral("readableSince:nan"), QStringLiteral("soon\tsig"));
    store->setStatus(QStringLiteral("readableSince:blank"), QString());

    const auto entries = store->readableSinceEntries();
    const std::map<QString, HistoryStore::ReadableSince> expected = {
        {QStringLiteral("a"), {QStringLiteral("sig"), since}},
        {QStringLiteral("empty"), {QString(), 7.0}},
        {QStringLiteral("tabs"), {QStringLiteral("x\ty"), 3.0}},
    };
    EXPECT_EQ(entries, expected);

    // Passing no value removes the entry instead of storing an empty one.
    store->setReadableSince(QStringLiteral("a"), std::nullopt);
    EXPECT_FALSE(status(QStringLiteral("readableSince:a")).has_value());
}

TEST_F(HistoryStoreStatusTest, LockGoneReplacesReadableSince) {
    store->setReadableSince(QStringLiteral("n"), HistoryStore::ReadableSince{QStringLiteral("s1"), 1.0});
    // Recording that the lock is gone also removes the readableSince entry of the same note, so
    // the note is not left in both lists.
    store->setLockGone(QStringLiteral("n"), QStringLiteral("s2"));
    // The id has a colon of its own: the key lockGone:other:id must lose just its prefix. An empty
    // signature is kept as a valid entry.
    store->setLockGone(QStringLiteral("other:id"), QString());
    EXPECT_FALSE(status(QStringLiteral("readableSince:n")).has_value());
    const std::map<QString, QString> expected = {{QStringLiteral("n"), QStringLiteral("s2")},
                                                 {QStringLiteral("other:id"), QString()}};
    EXPECT_EQ(store->lockGoneEntries(), expected);
}

TEST_F(HistoryStoreStatusTest, MarksAndLockedIDsLeaveOutGoneNotes) {
    addNote(QStringLiteral("a"), true);
    addNote(QStringLiteral("b"), false);
    // Locked but gone, so it must be missing from the marks as well as from the locked ids.
    addNote(QStringLiteral("c"), true, 9.0);
    std::map<QString, QString> marks;
    {
        // The guard has a block of its own so that the lock is free again before lockedNoteIDs and
        // passRecords are called.
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        marks = store->savedMarks();
    }
    const std::map<QString, QString> expected = {{QStringLiteral("a"), QStringLiteral("mark-a")},
                                                 {QStringLiteral("b"), QStringLiteral("mark-b")}};
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(store->lockedNoteIDs(), std::set<QString>{QStringLiteral("a")});

    // A pass reads both at once.
    const HistoryStore::PassRecords records = store->passRecords();
    EXPECT_EQ(records.marks, expected);
    EXPECT_EQ(records.lockedIDs, std::set<QString>{QStringLiteral("a")});
}

TEST_F(HistoryStoreStatusTest, MarkGoneKeepsTheFirstTimeAndIgnoresUnknownIDs) {
    addNote(QStringLiteral("a"));
    addNote(QStringLiteral("b"), false, 3.0);
    store->markGone({}, 1.0);
    store->markGone({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("unknown")}, 10.0);
    // The note a was marked at 10 and keeps that time. The note b came with 3 and ignored the 10,
    // and the unknown id adds no row.
    store->markGone({QStringLiteral("a")}, 20.0);
    const auto gone = HistoryStoreTestPeer::db(*store).rows(
        QStringLiteral("SELECT id, gone_at FROM notes ORDER BY id"), {}, [](const SQLiteRow& row) {
            return std::pair{row.textOrEmpty(0), *row.real(1)};
        });
    const std::vector<std::pair<QString, double>> expected = {{QStringLiteral("a"), 10.0},
                                                              {QStringLiteral("b"), 3.0}};
    EXPECT_EQ(gone, expected);
}

TEST_F(HistoryStoreStatusTest, MarkGoneWithAnEmptyListDoesNotWaitForTheLock) {
    std::unique_lock held(HistoryStoreTestPeer::lock(*store));
    // The call needs a thread of its own: a deferred one would not start until get(), and wait_for
    // would never report it ready.
    auto marked = std::async(std::launch::async, [&] { store->markGone({}, 1.0); });
    // Far longer than the call takes; a call that waits for the lock never returns while it is held.
    const std::future_status status = marked.wait_for(std::chrono::seconds(20));
    // Unlock before get(): if markGone does wait for the lock, get() would otherwise hang here
    // instead of letting the check below fail.
    held.unlock();
    marked.get();
    EXPECT_TRUE(status == std::future_status::ready) << "markGone waited for the history’s lock";
}

TEST_F(HistoryStoreStatusTest, RenameOntoANewIDMovesTheRowAndVersions) {
    addNote(QStringLiteral("old"));
    addVersion(QStringLiteral("old"));
    addVersion(QStringLiteral("old"));
    // Gives gone_at a value, so that the NULL expected after the rename shows a reset.
    store->markGone({QStringLiteral("old")}, 4.0);
    store->renameNote(QStringLiteral("old"), QStringLiteral("new"));

    EXPECT_EQ(versionNotes(), (std::vector<QString>{QStringLiteral("new"), QStringLiteral("new")}));
    const auto rows = HistoryStoreTestPeer::db(*store).rows(
        QStringLiteral("SELECT id, trashed, trashed_at IS NULL, gone_at IS NULL, mark FROM notes"), {},
        [](const SQLiteRow& row) {
            return std::tuple{row.textOrEmpty(0), *row.integer(1), *row.integer(2), *row.integer(3),
                              row.textOrEmpty(4)};
        });
    ASSERT_EQ(rows.size(), 1u);
    // Only the versions are carried over. The row under the new id starts afresh: not trashed, no
    // trash time, not gone and with an empty mark, where the old one had 1, 5.0, 4.0 and mark-old.
    EXPECT_EQ(rows[0], std::tuple(QStringLiteral("new"), int64_t(0), int64_t(1), int64_t(1), QString()));
}

TEST_F(HistoryStoreStatusTest, RenameOntoAnExistingNoteJoinsItsVersions) {
    addNote(QStringLiteral("old"));
    addNote(QStringLiteral("new"));
    addVersion(QStringLiteral("old"));
    addVersion(QStringLiteral("new"));
    store->renameNote(QStringLiteral("old"), QStringLiteral("new"));
    // Renaming a note to itself must change nothing. The old id's row goes away in a rename, so
    // treating this as one would lose the note.
    store->renameNote(QStringLiteral("new"), QStringLiteral("new"));
    EXPECT_EQ(versionNotes(), (std::vector<QString>{QStringLiteral("new"), QStringLiteral("new")}));
    const auto ids = HistoryStoreTestPeer::db(*store).rows(
        QStringLiteral("SELECT id FROM notes"), {}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    EXPECT_EQ(ids, std::vector<QString>{QStringLiteral("new")});
}

TEST_F(HistoryStoreStatusTest, ExpectAIChangeKeepsTheLatest) {
    store->expectAIChange(QStringLiteral("n"), QStringLiteral("Claude"), 100.0);
    store->expectAIChange(QStringLiteral("n"), QStringLiteral("Other AI"), 200.5);
    // The second call replaces the first, and the time is stored with its fraction, ahead of the
    // tab.
    EXPECT_EQ(status(QStringLiteral("aiChange:n")), QStringLiteral("200.5\tOther AI"));
}

TEST_F(HistoryStoreStatusTest, AWithdrawnAIChangeCreditsNobodyAndLeavesOtherNotesAlone) {
    store->expectAIChange(QStringLiteral("n"), QStringLiteral("Claude"), 100.0);
    store->expectAIChange(QStringLiteral("m"), QStringLiteral("Claude"), 100.0);
    store->withdrawAIChange(QStringLiteral("n"));
    // Withdrawing a change that nobody announced is allowed and does nothing.
    store->withdrawAIChange(QStringLiteral("never expected"));
    // Only 10 seconds have passed, so age is not the reason for the missing name; the other note,
    // announced at the same time, still gets its credit.
    EXPECT_EQ(store->takeAIChange(QStringLiteral("n"), 110.0), std::nullopt);
    EXPECT_EQ(store->takeAIChange(QStringLiteral("m"), 110.0), QStringLiteral("Claude"));
}
