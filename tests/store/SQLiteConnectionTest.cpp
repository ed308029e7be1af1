/*
 * These tests drive a SQLite connection against real database files in a temporary home. The
 * fixture opens a read-write connection and creates a one-column table for each test, so no rows
 * carry over from one test to another. Statements go through `run`, `rows` and `prepare`, grouped
 * where needed by `transaction` or `readSession`, and SQLite failures come back as `SQLiteError`,
 * whose code and message are checked. Several tests open a second connection to the same file to
 * see locks or read-only behaviour from outside.
 */
#include "store/SQLiteConnection.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace quillby;

namespace {

// `db` is initialised from `home`, so it must stay declared after it; members are also destroyed
// in reverse, which drops this reference to the connection before the folder object.
struct SQLiteConnectionTest : testing::Test {
    test::TempHome home;
    std::shared_ptr<SQLiteConnection> db =
        SQLiteConnection::open(home.file(QStringLiteral("t.sqlite")), false);

    // The column has no declared type on purpose: SQLite then stores each value as it was bound. A
    // TEXT column would turn a bound integer into text and spoil the `typeof` checks.
    void SetUp() override { db->run(QStringLiteral("CREATE TABLE t (v)")); }

    // Stores one value and reads back its SQL type and its bytes.
    std::pair<QString, std::optional<QByteArray>> roundTrip(const SQLValue& value) {
        // Emptying the table first lets the query below, which has no WHERE, return just the new
        // row.
        db->run(QStringLiteral("DELETE FROM t"));
        db->run(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value});
        const auto rows =
            db->rows(QStringLiteral("SELECT typeof(v), v FROM t"), {}, [](const SQLiteRow& row) {
                return std::pair{row.textOrEmpty(0), row.blob(1)};
            });
        EXPECT_EQ(rows.size(), 1u);
        return rows.front();
    }

    // The SQL types of the stored values, in the order they were stored.
    std::vector<QString> storedTypes() {
        return db->rows(QStringLiteral("SELECT typeof(v) FROM t ORDER BY rowid"), {},
                        [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    }
};

} // namespace

TEST(SQLiteConnectionOpen, ReadOnlyNeedsTheFileAndReadWriteCreatesIt) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("new.sqlite"));
    // `FAIL()` returns from the test rather than throwing, so the handler sees only what the
    // connection throws.
    try {
        SQLiteConnection::open(path, true);
        FAIL() << "a missing file opened read-only";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
        EXPECT_FALSE(error.message.isEmpty());
    }
    // The returned connection is dropped at once; the file it leaves behind is what the read-only
    // opening below needs.
    EXPECT_NO_THROW(SQLiteConnection::open(path, false));
    EXPECT_TRUE(QFile::exists(path));
    auto readOnly = SQLiteConnection::open(path, true);
    try {
        readOnly->run(QStringLiteral("CREATE TABLE x (a)"));
        FAIL() << "a read-only connection wrote";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_READONLY);
    }
}

TEST_F(SQLiteConnectionTest, BindsEveryValueKind) {
    // Absent `bytes` means SQL NULL, while an empty array means a value of length zero; the
    // optional comparison keeps the two apart.
    struct Case {
        const char* name;
        SQLValue value;
        QString type;
        std::optional<QByteArray> bytes;
    };
    // Only `std::nullopt` may become NULL: a null `QString` still has to arrive as empty text.
    // Byte arrays with NUL inside give their length, since the constructor would otherwise stop at
    // the first NUL. "Grüße" is 5 characters but 7 bytes in UTF-8, so with its trailing NUL it
    // must read back as 8. Numbers read as bytes come back as their text form.
    const Case cases[] = {
        {"absent text", SQLValue::text(std::nullopt), QStringLiteral("null"), std::nullopt},
        {"empty text", SQLValue::text(QString()), QStringLiteral("text"), QByteArray()},
        {"text", SQLValue::text(QStringLiteral("Grüße")), QStringLiteral("text"),
         QStringLiteral("Grüße").toUtf8()},
        {"text with NUL inside", SQLValue::text(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")),
         QStringLiteral("text"), QByteArray("ab\0cd", 5)},
        {"text of NUL alone", SQLValue::text(QString(QChar(0))), QStringLiteral("text"), QByteArray("\0", 1)},
        {"text ending in NUL", SQLValue::text(QStringLiteral("Grüße") + QChar(0)), QStringLiteral("text"),
         QStringLiteral("Grüße").toUtf8() + QByteArray("\0", 1)},
        {"absent int", SQLValue::integer(std::nullopt), QStringLiteral("null"), std::nullopt},
        {"int", SQLValue::integer(INT64_MAX), QStringLiteral("integer"), QByteArray("9223372036854775807")},
        {"absent real", SQLValue::real(std::nullopt), QStringLiteral("null"), std::nullopt},
        {"real", SQLValue::real(1.5), QStringLiteral("real"), QByteArray("1.5")},
        {"absent blob", SQLValue::blob(std::nullopt), QStringLiteral("null"), std::nullopt},
        {"empty blob", SQLValue::blob(QByteArray()), QStringLiteral("blob"), QByteArray()},
        {"blob", SQLValue::blob(QByteArray("\0\1\2", 3)), QStringLiteral("blob"), QByteArray("\0\1\2", 3)},
    };
    for (const Case& c : cases) {
        const auto [type, bytes] = roundTrip(c.value);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST_F(SQLiteConnectionTest, ReadsColumnsNullFirst) {
    db->run(QStringLiteral("INSERT INTO t (v) VALUES (NULL), (42), (2.5), (?)"),
            {SQLValue::blob(QByteArray("\xff\xfe", 2))});
    const auto rows = db->rows(QStringLiteral("SELECT v FROM t"), {}, [](const SQLiteRow& row) {
        // Each row is read in all three ways, but apart from the NULL row only the reading that
        // suits the stored value is checked.
        return std::tuple{row.text(0), row.integer(0), row.real(0)};
    });
    // An assertion, not an expectation, because the lines below index up to `rows[3]`.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              std::tuple(std::optional<QString>(), std::optional<int64_t>(), std::optional<double>()));
    EXPECT_EQ(std::get<1>(rows[1]), 42);
    EXPECT_EQ(std::get<2>(rows[2]), 2.5);
    // Invalid UTF-8 becomes replacement characters rather than failing.
    EXPECT_EQ(std::get<0>(rows[3]), QString(2, QChar(0xFFFD)));
}

TEST_F(SQLiteConnectionTest, ExtraValuesFailWithRange) {
    try {
        // With one placeholder, the second value has no parameter 2 to go to. The error must come
        // from `prepare` itself, before the statement is ever run.
        db->prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)"),
                    {SQLValue::integer(1), SQLValue::integer(2)});
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code, SQLITE_RANGE);
    }
}

// SQLite compiles such text without an error but yields no statement, so the wrapper has to turn
// that result into an exception itself.
TEST_F(SQLiteConnectionTest, CommentOnlyAndEmptySqlFail) {
    for (const QString& sql : {QStringLiteral("-- nothing here"), QString()})
        EXPECT_THROW(db->prepare(sql), SQLiteError) << sql.toStdString();
}

TEST_F(SQLiteConnectionTest, PragmaWithARowRunsToCompletion) {
    // Each pragma answers a row and sets a value the new connection does not have yet.
    const struct {
        const char* set;
        const char* read;
        const char* value;
    } cases[] = {
        {"PRAGMA journal_mode = WAL", "PRAGMA journal_mode", "wal"},
        {"PRAGMA locking_mode = EXCLUSIVE", "PRAGMA locking_mode", "exclusive"},
    };
    const auto valueOf = [&](const char* read) {
        return db->rows(QString::fromLatin1(read), {},
                        [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const std::vector<QString> expected{QString::fromLatin1(c.value)};
        // Without this precondition the last check could pass even if `run` had changed nothing.
        ASSERT_NE(valueOf(c.read), expected);
        EXPECT_NO_THROW(db->run(QString::fromLatin1(c.set)));
        EXPECT_EQ(valueOf(c.read), expected);
    }
}

TEST_F(SQLiteConnectionTest, FailedQueryKeepsNothingAndReportsSQLiteMessage) {
    try {
        // The table is unknown when the statement is compiled, so the row function is never
        // called; its 0 only settles the result type.
        db->rows(QStringLiteral("SELECT * FROM missing"), {}, [](const SQLiteRow&) { return 0; });
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code, SQLITE_ERROR);
        EXPECT_TRUE(error.message.contains(QStringLiteral("no such table")));
    }
}

TEST_F(SQLiteConnectionTest, ThrowingBodyLeavesDatabaseAsBefore) {
    db->run(QStringLiteral("INSERT INTO t (v) VALUES (1)"));
    // Not derived from `std::exception`, so the test also shows that the body's own exception gets
    // through with its type intact.
    struct BodyError {};
    // The body both adds 2 and removes 1, so a partial or missing rollback shows: kept changes
    // would leave {2} instead of {1}.
    EXPECT_THROW(db->transaction([&] {
        db->run(QStringLiteral("INSERT INTO t (v) VALUES (2)"));
        db->run(QStringLiteral("DELETE FROM t WHERE v = 1"));
        throw BodyError();
    }),
                 BodyError);
    const auto values =
        db->rows(QStringLiteral("SELECT v FROM t"), {}, [](const SQLiteRow& row) { return *row.integer(0); });
    EXPECT_EQ(values, std::vector<int64_t>{1});
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(db->transaction([&] {
        db->run(QStringLiteral("INSERT INTO t (v) VALUES (3)"));
        return true;
    }));
}

TEST_F(SQLiteConnectionTest, FailingCommitRollsBack) {
    db->run(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
    // A deferred foreign key is checked at commit. Inserting 7 without a parent therefore succeeds
    // inside the body, and the failure comes from the commit.
    db->run(QStringLiteral("CREATE TABLE child (p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    db->run(QStringLiteral("PRAGMA foreign_keys = ON"));
    try {
        db->transaction([&] { db->run(QStringLiteral("INSERT INTO child (p) VALUES (7)")); });
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code, SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    const auto count = db->rows(QStringLiteral("SELECT count(*) FROM child"), {},
                                [](const SQLiteRow& row) { return *row.integer(0); });
    // SQLite keeps the transaction open after such a failed commit, so without an explicit
    // rollback this connection would still count 1.
    EXPECT_EQ(count.front(), 0);
}

TEST(SQLiteErrorTest, EqualityNeedsCodeAndMessage) {
    EXPECT_EQ(SQLiteError(5, QStringLiteral("busy")), SQLiteError(5, QStringLiteral("busy")));
    EXPECT_NE(SQLiteError(5, QStringLiteral("busy")), SQLiteError(5, QStringLiteral("locked")));
    // The primary code is the low byte of an extended one: 13 + 256 * 3 is 781, and 781 modulo 256
    // is 13.
    EXPECT_EQ(SQLiteError(13 + 256 * 3, QString()).primaryCode(), 13);
}

TEST_F(SQLiteConnectionTest, ReadSessionCommitsOnEveryPath) {
    db->run(QStringLiteral("INSERT INTO t (v) VALUES (1)"));
    auto reader = SQLiteConnection::open(home.file(QStringLiteral("t.sqlite")), true);
    EXPECT_THROW(reader->readSession([&] {
        reader->rows(QStringLiteral("SELECT nope FROM t"), {}, [](const SQLiteRow&) { return 0; });
    }),
                 SQLiteError);
    // Autocommit is on exactly when no transaction is open, so a nonzero answer shows that the
    // session ended despite the exception.
    EXPECT_TRUE(sqlite3_get_autocommit(reader->handle()));
    const auto n = reader->readSession([&] {
        return reader->rows(QStringLiteral("SELECT count(*) FROM t"), {},
                            [](const SQLiteRow& row) { return *row.integer(0); });
    });
    EXPECT_EQ(n.front(), 1);
    EXPECT_TRUE(sqlite3_get_autocommit(reader->handle()));
}

TEST_F(SQLiteConnectionTest, AStatementKeptForReuseHoldsNoReadLock) {
    for (int i = 0; i < 3; ++i)
        db->run(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {SQLValue::integer(i)});
    // A reader that stops at the first row leaves its statement in the middle of the table.
    struct Enough {};
    EXPECT_THROW(
        db->rows(QStringLiteral("SELECT v FROM t"), {}, [](const SQLiteRow&) -> int { throw Enough{}; }),
        Enough);
    const auto writer = SQLiteConnection::open(home.file(QStringLiteral("t.sqlite")), false, 0);
    // A statement stopped midway keeps its read lock until it is reset. With a rollback journal
    // that lock would keep another connection from committing this delete.
    EXPECT_NO_THROW(writer->transaction([&] { writer->run(QStringLiteral("DELETE FROM t")); }));
    // The kept statement still answers, from the database as it is now.
    const auto rows = db->rows(QStringLiteral("SELECT v FROM t"), {}, [](const SQLiteRow&) { return 0; });
    EXPECT_TRUE(rows.empty());
}

TEST_F(SQLiteConnectionTest, AReusedStatementStartsWithoutTheLastValues) {
    // Both calls use identical SQL, so the second can meet the statement kept from the first.
    const QString insert = QStringLiteral("INSERT INTO t (v) VALUES (?)");
    db->run(insert, {SQLValue::text(QStringLiteral("first"))});
    // Binding fewer values than parameters leaves the rest NULL, as on a freshly prepared statement.
    db->run(insert);
    // Resetting a SQLite statement does not clear its bindings. If they were left in place, the
    // second row would hold "first" again and both types would be text.
    EXPECT_EQ(storedTypes(), (std::vector<QString>{QStringLiteral("text"), QStringLiteral("null")}));
}
