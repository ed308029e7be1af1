/*
 * Checks that rows kept from one signature query serve later batches only while Bear's database
 * stays as it was. A trace hook on the SQLite connections counts those queries and can slip a
 * write in at a chosen moment. The first tests call the library batch by batch with one shared
 * cache. The later ones run whole saving passes and then compare the history with a new scan of
 * the database. Only one query counter can live at a time, because the hook finds it through a
 * static pointer.
 */
#include "BearFixture.h"
#include "SaverFixture.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/SaverTestPeer.h"

#include <atomic>
#include <functional>
#include <string_view>

using namespace quillby;
using namespace quillby::test;

namespace {

// Both texts must match how the library's SQL begins, character for character. After a change
// there, the count would stay 0 and a change waiting on that statement would never run.
constexpr std::string_view signatureQueryStart = "SELECT n.Z_PK, n.ZUNIQUEIDENTIFIER,";
constexpr std::string_view noteQueryStart = "SELECT Z_PK, ZUNIQUEIDENTIFIER, COALESCE(ZTITLE, '')";

// Counts the signature queries that start on any connection opened while it lives, and runs `onStatement`
// (when set) with the SQL of every statement as it starts, before it reads anything.
class SignatureQueries {
public:
    SignatureQueries() {
        current = this;
        // SQLite declares the parameter as a function without arguments but calls it with the
        // three that attach takes, hence the cast. Connections opened before this line are not
        // traced.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SignatureQueries::attach));
    }
    ~SignatureQueries() {
        // Cancelling affects only connections opened later. Those already open keep their trace
        // callback, which is why started has to cope with current being null.
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&SignatureQueries::attach));
        current = nullptr;
    }
    // The static pointer holds the address of this one object, so a copy would never be told of a
    // statement, and its destructor would unhook the original.
    SignatureQueries(const SignatureQueries&) = delete;
    SignatureQueries& operator=(const SignatureQueries&) = delete;

    // Atomic, because a statement may start on another thread than the one on which the test reads
    // the count.
    std::atomic<int> count = 0;
    std::function<void(std::string_view sql)> onStatement;

    // Runs `change` once, as the first statement that starts with `start` begins.
    void once(std::string_view start, std::function<void()> change) {
        onStatement = [this, start, change = std::move(change)](std::string_view sql) {
            if (sql.starts_with(start)) {
                // Setting onStatement to null destroys this closure together with its captured
                // change, so a copy is taken first. The hook is cleared before the call because a
                // matching statement started by the change itself would otherwise run it again.
                const auto run = change;
                onStatement = nullptr;
                run();
            }
        };
    }

private:
    static int attach(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SignatureQueries::started, nullptr);
        // Any other result would make opening the connection fail.
        return SQLITE_OK;
    }
    static int started(unsigned, void*, void* statement, void*) {
        // This is the SQL as it was prepared, with its parameters not filled in, so a prefix
        // matches whatever values are bound.
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!current || !text)
            return 0;
        const std::string_view sql(text);
        if (sql.starts_with(signatureQueryStart))
            ++current->count;
        if (current->onStatement)
            current->onStatement(sql);
        return 0;
    }
    static inline SignatureQueries* current = nullptr;
};

struct ScanReuseTest : BearFixture {
    SignatureQueries queries;
    SignatureCache cache;

    // Every call hands over the same cache, so rows kept by one batch are on offer to the next.
    // The limit caps the loaded notes, and those left over are counted in remaining.
    ChangeScan readBatch(const std::map<QString, QString>& known, size_t limit = 1000) {
        return library.readChanges(known, {}, {}, known, limit, cache);
    }

    // Makes a batch's result the known marks of the next call, as if its notes had been saved in
    // between.
    std::map<QString, QString> marksOf(const ChangeScan& scan) {
        std::map<QString, QString> marks;
        for (const auto& [note, mark] : scan.loaded)
            marks[note.id] = mark;
        return marks;
    }
};

TEST_F(ScanReuseTest, AnUnchangedDatabaseIsQueriedOnceAndClassifiedAgainstTheNewMarks) {
    for (int i = 0; i < 5; ++i)
        sim.createNote(QStringLiteral("Note %1").arg(i));
    const ChangeScan first = readBatch({}, 2);
    ASSERT_EQ(first.loaded.size(), 2u);
    EXPECT_EQ(first.remaining, 3);

    // Of five notes two are now known, so this batch loads two others and leaves 5 - 2 - 2 = 1.
    // The count of one query shows that the kept rows were compared with the new marks, not the
    // earlier result repeated.
    const ChangeScan second = readBatch(marksOf(first), 2);
    EXPECT_EQ(queries.count, 1);
    ASSERT_EQ(second.loaded.size(), 2u);
    EXPECT_NE(second.loaded.front().first.id, first.loaded.front().first.id);
    EXPECT_EQ(second.remaining, 1);
    EXPECT_EQ(second.count, 5);
}

TEST_F(ScanReuseTest, RowsFromAnotherStateOfTheDatabaseAreNeverUsed) {
    const QString id = sim.createNote(QStringLiteral("Before"));
    const QString before = readBatch({}).loaded.at(0).second;
    sim.editNote(id, QStringLiteral("After, a little longer"));

    const ChangeScan after = readBatch({{id, before}});
    EXPECT_EQ(queries.count, 2);
    ASSERT_EQ(after.loaded.size(), 1u);
    EXPECT_NE(after.loaded.front().second, before);
    EXPECT_EQ(after.loaded.front().first.text, QStringLiteral("After, a little longer"));
}

TEST_F(ScanReuseTest, AWriteDuringTheQueryDropsTheRows) {
    sim.createNote(QStringLiteral("First"));
    // The hook fires when the query has started but has read nothing yet, so the write falls
    // inside the batch. Nothing may be kept then, and the second batch has to query again.
    queries.once(signatureQueryStart,
                 [&] { sim.createNote(QStringLiteral("Written while the batch reads")); });
    readBatch({});
    EXPECT_FALSE(cache.rows) << "the rows may predate the write";
    readBatch({});
    EXPECT_EQ(queries.count, 2);
}

TEST_F(ScanReuseTest, AWriteWhileKeptRowsAreUsedReadsTheBatchAgain) {
    const QString first = sim.createNote(QStringLiteral("First"));
    const QString second = sim.createNote(QStringLiteral("Second"));
    // This batch fills the cache and loads a note itself, so the hook below is set only
    // afterwards; set earlier, it would be used up here.
    const ChangeScan earlier = readBatch({}, 1);
    ASSERT_EQ(earlier.loaded.at(0).first.id, first);

    // The edit lands while the next batch loads its note by the kept rows' mark.
    queries.once(noteQueryStart, [&] { sim.editNote(second, QStringLiteral("Second, edited meanwhile")); });
    const ChangeScan batch = readBatch(marksOf(earlier), 1);
    // The batch starts from kept rows, meets the edit while loading its note, and begins again
    // with a new query: one for the earlier batch and one for the repeat.
    EXPECT_EQ(queries.count, 2);
    ASSERT_EQ(batch.loaded.size(), 1u);
    EXPECT_EQ(batch.loaded.front().first.text, QStringLiteral("Second, edited meanwhile"));
    // The mark goes with the text it was loaded with.
    EXPECT_EQ(batch.loaded.front().second, scan().loaded.at(1).second);
}

TEST_F(ScanReuseTest, NotesSharingAnIdAreNotTakenForVanished) {
    sim.createNote(QStringLiteral("one"), QStringLiteral("B"));
    sim.createNote(QStringLiteral("two"), QStringLiteral("B"));
    sim.createNote(QStringLiteral("three"), QStringLiteral("D"));
    // The database holds two rows of B and one of D. Four known ids against three rows would
    // suggest one missing note, yet A, C and E are gone, so the ids themselves must be compared.
    // The marks are arbitrary, as only gone is checked.
    const std::map<QString, QString> known = {{QStringLiteral("A"), QStringLiteral("m")},
                                              {QStringLiteral("B"), QStringLiteral("m")},
                                              {QStringLiteral("C"), QStringLiteral("m")},
                                              {QStringLiteral("E"), QStringLiteral("m")}};
    // Once from the query, once from the kept rows.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(readBatch(known).gone,
                  (std::vector{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("E")}))
            << round;
    }
    EXPECT_EQ(queries.count, 1);
}

struct PassReuseTest : SaverFixture {
    SignatureQueries queries;

    std::vector<QString> seed(int count) { return sim->seed(SeedOptions{.count = count, .textBytes = 200}); }

    // Bear's notes that the history still lacks or holds in another state, and gone ids it still holds.
    std::vector<QString> notLevel() {
        std::map<QString, QString> marks;
        {
            // The store's lock is held just for copying the marks and is released before Bear's
            // database is read.
            const auto store = history();
            std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
            marks = store->savedMarks();
        }
        // No cache is passed, so the check does not lean on the reuse under test. It reads the
        // database too, so tests look at the query count before calling notLevel. The limit of
        // 1000 is well above the notes seeded here, so nothing is cut off.
        const ChangeScan rest = saver->bear.read([&](SQLiteConnection& connection) {
            return saver->bear.scanChanges(connection, marks, {}, {}, marks, 1000);
        });
        std::vector<QString> ids;
        for (const auto& [note, mark] : rest.loaded)
            ids.push_back(note.id);
        for (const QString& id : rest.gone) {
            if (marks.contains(id))
                ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(PassReuseTest, AnUnchangedDatabaseIsQueriedOncePerPass) {
    const auto ids = seed(120);
    std::vector<SavingState> progress;
    ASSERT_TRUE(pass(true, &progress).is(SavingState::Kind::saving));
    EXPECT_EQ(progress.size(), 120u) << "four batches: 50, 50, 20 and none";
    EXPECT_EQ(queries.count, 1);
    EXPECT_TRUE(notLevel().empty());

    // The edit calls for one new query in the next pass, whose later batches can share its rows.
    // The note then has two versions, the seeded text and the edited one.
    sim->editNote(ids[3], QStringLiteral("Edited"));
    queries.count = 0;
    ASSERT_TRUE(pass().is(SavingState::Kind::saving));
    EXPECT_EQ(queries.count, 1);
    EXPECT_EQ(history()->versionsOfNote(ids[3]).size(), 2u);
}

struct BetweenBatches {
    const char* name;
    // Changes Bear's database after the first batch's notes were saved; ids are in key order.
    std::function<void(BearSim&, const std::vector<QString>&)> change;
};

// GoogleTest finds this by argument lookup and shows the case's name where it would otherwise dump
// the object's bytes.
void PrintTo(const BetweenBatches& each, std::ostream* out) {
    *out << each.name;
}

struct ChangeBetweenBatches : PassReuseTest, testing::WithParamInterface<BetweenBatches> {};

TEST_P(ChangeBetweenBatches, IsSeenByTheNextBatch) {
    const auto ids = seed(120);
    int saved = 0;
    const SavingState answer = onQueue([&] {
        return SaverTestPeer::savePass(*saver, true, [&](const SavingState&) {
            // Progress is reported once per saved note and a batch holds 50, so the 50th report
            // marks the end of the first batch. The counter equals 50 just once, so the change is
            // made once, from within the running pass.
            if (++saved == 50)
                GetParam().change(*sim, ids);
        });
    });
    ASSERT_TRUE(answer.is(SavingState::Kind::saving));
    EXPECT_EQ(queries.count, 2) << "once at the start, once after the change";
    // Comparing with an empty list, not calling empty(), makes a failure print the ids that
    // differ.
    EXPECT_EQ(notLevel(), std::vector<QString>());
}

// Indexes 10 and 20 lie in the first batch of 50, so those notes are already saved when they
// change. Index 100 belongs to the third batch and is still waiting.
INSTANTIATE_TEST_SUITE_P(
    PassReuse, ChangeBetweenBatches,
    testing::Values(
        BetweenBatches{
            "an edit of a saved note",
            [](BearSim& sim, const auto& ids) { sim.editNote(ids[10], QStringLiteral("Edited")); }},
        BetweenBatches{"a saved note trashed", [](BearSim& sim, const auto& ids) { sim.trashNote(ids[20]); }},
        BetweenBatches{"a new note",
                       [](BearSim& sim, const auto&) { sim.createNote(QStringLiteral("Added meanwhile")); }},
        BetweenBatches{"a note not yet saved deleted for good",
                       [](BearSim& sim, const auto& ids) { sim.deleteNote(ids[100]); }}));

} // namespace

namespace {

struct ChangeBetweenPasses : PassReuseTest, testing::WithParamInterface<BetweenBatches> {};

// The next pass takes the digests of rows unchanged since the last one from the rows that pass kept; a
// changed row must still get its own.
TEST_P(ChangeBetweenPasses, IsSavedByTheNextPass) {
    // Thirty notes fit into a single batch of 50, so the change falls between two complete passes,
    // not within one.
    const auto ids = seed(30);
    ASSERT_TRUE(pass(true).is(SavingState::Kind::saving));
    GetParam().change(*sim, ids);
    ASSERT_TRUE(pass().is(SavingState::Kind::saving));
    EXPECT_EQ(notLevel(), std::vector<QString>());
}

INSTANTIATE_TEST_SUITE_P(
    PassReuse, ChangeBetweenPasses,
    testing::Values(
        BetweenBatches{"an edit",
                       [](BearSim& sim, const auto& ids) { sim.editNote(ids[10], QStringLiteral("E")); }},
        BetweenBatches{"a note trashed", [](BearSim& sim, const auto& ids) { sim.trashNote(ids[20]); }},
        BetweenBatches{"a note archived", [](BearSim& sim, const auto& ids) { sim.archiveNote(ids[0]); }},
        BetweenBatches{"a note deleted for good",
                       [](BearSim& sim, const auto& ids) { sim.deleteNote(ids[5]); }},
        BetweenBatches{"the last note purged and another created in its place",
                       [](BearSim& sim, const auto& ids) {
                           // The last id has the highest key. If the new row takes over that key,
                           // the key alone cannot show that it is a different note.
                           sim.purgeNote(ids.back());
                           sim.createNote(QStringLiteral("In its place"));
                       }},
        BetweenBatches{"a second row under another key", [](BearSim& sim, const auto& ids) {
                           sim.duplicateNoteRow(ids[7], QStringLiteral("Twin"));
                       }}));

} // namespace
