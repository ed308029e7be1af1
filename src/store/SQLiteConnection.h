#pragma once

#include "store/SQLiteError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace quillby {

// One value bound to a statement parameter; an absent payload binds NULL. Text is bound as UTF-8 by its
// byte count, U+0000 included.
class SQLValue {
public:
    enum class Kind { text, integer, real, blob };

    static SQLValue text(std::optional<QString> v) {
        SQLValue value(Kind::text);
        value.textValue = std::move(v);
        return value;
    }
    static SQLValue integer(std::optional<int64_t> v) {
        SQLValue value(Kind::integer);
        value.integerValue = v;
        return value;
    }
    static SQLValue real(std::optional<double> v) {
        SQLValue value(Kind::real);
        value.realValue = v;
        return value;
    }
    // An empty buffer binds a zero-length BLOB, never NULL.
    static SQLValue blob(std::optional<QByteArray> v) {
        SQLValue value(Kind::blob);
        value.blobValue = std::move(v);
        return value;
    }

    Kind kind;
    // The payload of the value's kind; the others stay absent.
    std::optional<QString> textValue;
    std::optional<int64_t> integerValue;
    std::optional<double> realValue;
    std::optional<QByteArray> blobValue;

private:
    explicit SQLValue(Kind kind) : kind(kind) {}
};

// A blob column: absent for NULL, empty for a zero-length value, else a copy of the bytes.
std::optional<QByteArray> blobColumn(sqlite3_stmt* statement, int column);

// The columns of the row a statement stands on; every reader tests for NULL first.
class SQLiteRow {
public:
    explicit SQLiteRow(sqlite3_stmt* statement) : statement(statement) {}

    bool isNull(int column) const;
    // UTF-8 text read by its byte count, invalid sequences replaced by U+FFFD.
    std::optional<QString> text(int column) const;
    std::optional<int64_t> integer(int column) const;
    std::optional<double> real(int column) const;
    // A nonzero integer; NULL counts as false.
    bool flag(int column) const { return integer(column).value_or(0) != 0; }
    std::optional<QByteArray> blob(int column) const { return blobColumn(statement, column); }

    QString textOrEmpty(int column) const { return text(column).value_or(QString()); }
    // The column's UTF-8 text as SQLite holds it, undecoded; empty for NULL. Valid until the next step.
    QByteArrayView utf8(int column) const;

private:
    sqlite3_stmt* statement;
};

class SQLiteConnection;

// A prepared statement, ended on every path: handed back to its connection's cache, reset and with its
// bindings cleared, or finalized when it has no connection to go back to. Never outlives its connection.
class SQLiteStatement {
public:
    explicit SQLiteStatement(sqlite3_stmt* statement) : handle(statement) {}
    SQLiteStatement(sqlite3_stmt* statement, SQLiteConnection* owner, QString sql)
        : handle(statement), owner(owner), sql(std::move(sql)) {}
    SQLiteStatement(SQLiteStatement&& other) noexcept
        : handle(std::exchange(other.handle, nullptr)), owner(other.owner), sql(std::move(other.sql)) {}
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement() { finalize(); }

    sqlite3_stmt* get() const { return handle; }
    // Ends the statement now; it holds no lock on the database afterwards.
    void finalize();

private:
    sqlite3_stmt* handle;
    SQLiteConnection* owner = nullptr;
    QString sql;
};

// One SQLite database handle, shared by reference and closed when the last reference goes.
class SQLiteConnection {
public:
    static constexpr int defaultBusyTimeoutMilliseconds = 3000;

    // Read-only (the file must exist) or read-write (created when missing), serialized threading mode.
    // A call that finds the database locked retries for up to `busyTimeoutMilliseconds`; 0 fails at once.
    static std::shared_ptr<SQLiteConnection>
    open(const QString& path, bool readOnly, int busyTimeoutMilliseconds = defaultBusyTimeoutMilliseconds);

    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    sqlite3* handle() const { return db; }

    // Prepares the whole text and binds the values to parameters 1, 2, … in order.
    SQLiteStatement prepare(const QString& sql, const std::vector<SQLValue>& values = {});

    // Steps the statement to SQLITE_DONE, ignoring rows, and finalizes it.
    void run(SQLiteStatement statement);
    void run(const QString& sql, const std::vector<SQLValue>& values = {}) { run(prepare(sql, values)); }

    // Reads every row into memory with `readRow`, finalizes, and only then hands the rows back.
    template <typename ReadRow>
    auto rows(const QString& sql, const std::vector<SQLValue>& values, ReadRow readRow)
        -> std::vector<decltype(readRow(std::declval<const SQLiteRow&>()))>;

    int64_t lastInsertRowID() const { return sqlite3_last_insert_rowid(db); }

    // BEGIN IMMEDIATE, the body, COMMIT; on any error ROLLBACK (its own failure dropped) and rethrow.
    template <typename Body> auto transaction(Body body) -> decltype(body());

    // BEGIN DEFERRED, the body, and COMMIT on every path with a failing COMMIT ignored; never ROLLBACK.
    // The way every read of Bear's database runs.
    template <typename Body> auto readSession(Body body) -> decltype(body());

    // Statements kept for reuse, each reset with its bindings cleared; at most this many texts.
    static constexpr qsizetype statementCacheLimit = 64;

private:
    friend class SQLiteStatement;
    explicit SQLiteConnection(sqlite3* db) : db(db) {}
    void rollbackQuietly();
    void commitQuietly();
    // Takes a statement out of the cache for the text, if one waits there.
    sqlite3_stmt* cachedStatement(const QString& sql);
    // Resets the statement and keeps it for the text, or finalizes it when the cache has no room for it.
    void giveBack(const QString& sql, sqlite3_stmt* statement);

    sqlite3* db;
    // Guards `cache`. Statements themselves are used under their caller's serialisation, as the handle is.
    std::mutex cacheLock;
    // One idle statement per SQL text; one in use is out of the cache, so it is never handed out twice.
    QHash<QString, sqlite3_stmt*> cache;
};

template <typename ReadRow>
auto SQLiteConnection::rows(const QString& sql, const std::vector<SQLValue>& values, ReadRow readRow)
    -> std::vector<decltype(readRow(std::declval<const SQLiteRow&>()))> {
    SQLiteStatement statement = prepare(sql, values);
    std::vector<decltype(readRow(std::declval<const SQLiteRow&>()))> result;
    const SQLiteRow row(statement.get());
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        result.push_back(readRow(row));
    if (step != SQLITE_DONE)
        throw SQLiteError::fromHandle(db);
    statement.finalize();
    return result;
}

template <typename Body> auto SQLiteConnection::transaction(Body body) -> decltype(body()) {
    run(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            run(QStringLiteral("COMMIT"));
        } else {
            auto result = body();
            run(QStringLiteral("COMMIT"));
            return result;
        }
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

template <typename Body> auto SQLiteConnection::readSession(Body body) -> decltype(body()) {
    run(QStringLiteral("BEGIN DEFERRED"));
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            commitQuietly();
        } else {
            auto result = body();
            commitQuietly();
            return result;
        }
    } catch (...) {
        commitQuietly();
        throw;
    }
}

} // namespace quillby
