#include "SQLiteConnection.h"

#include <utility>

namespace quillby {

SQLiteError SQLiteError::fromHandle(sqlite3* handle) {
    return SQLiteError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)));
}

// The stored code is an extended one, so the comparison uses its low byte: 266 (SQLITE_IOERR_READ)
// reduces to 10 (SQLITE_IOERR), for example.
bool SQLiteError::isOutOfSpace() const {
    return primaryCode() == SQLITE_FULL;
}

std::optional<QByteArray> blobColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    const void* bytes = sqlite3_column_blob(statement, column);
    const int count = sqlite3_column_bytes(statement, column);
    // SQLite gives a null pointer for a zero-length BLOB, so the count decides here; NULL was
    // already ruled out by the type test. The bytes are copied because SQLite's buffer lasts only
    // until the statement moves on.
    if (count > 0 && bytes)
        return QByteArray(static_cast<const char*>(bytes), count);
    return QByteArray();
}

bool SQLiteRow::isNull(int column) const {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

QByteArrayView SQLiteRow::utf8(int column) const {
    // Fetching the text comes before asking for its size, since this call may convert the value to
    // UTF-8: an integer 42 becomes "42", of 2 bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!bytes)
        return {};
    return QByteArrayView(bytes, sqlite3_column_bytes(statement, column));
}

std::optional<QString> SQLiteRow::text(int column) const {
    if (isNull(column))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A null pointer for a column that is not NULL means the conversion ran out of memory; it is
    // answered as absent, not thrown.
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
}

std::optional<int64_t> SQLiteRow::integer(int column) const {
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

std::optional<double> SQLiteRow::real(int column) const {
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_double(statement, column);
}

void SQLiteStatement::finalize() {
    if (!handle)
        return;
    if (owner)
        owner->giveBack(sql, std::exchange(handle, nullptr));
    else
        sqlite3_finalize(std::exchange(handle, nullptr));
}

namespace {

// Set before main, ahead of any use of SQLite in the process (the access check opens Bear's database with
// the library directly): without its memory statistics no allocation takes their global lock, which costs
// the signature query of every pass about a sixth of its time. Once SQLite has initialised the call is
// refused and changes nothing.
[[maybe_unused]] const int memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

} // namespace

std::shared_ptr<SQLiteConnection> SQLiteConnection::open(const QString& path, bool readOnly,
                                                         int busyTimeoutMilliseconds) {
    const int flags = readOnly ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)
                               : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    if (sqlite3_open_v2(utf8.constData(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open normally still yields a handle, which carries the error. It is null only
        // when SQLite could not allocate one, hence the fixed out-of-memory code.
        SQLiteError error = db ? SQLiteError::fromHandle(db)
                               : SQLiteError(SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
        // The handle must be closed even after a failed open, and only once its message has been
        // copied. Closing null does nothing.
        sqlite3_close(db);
        throw error;
    }
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    return std::shared_ptr<SQLiteConnection>(new SQLiteConnection(db));
}

SQLiteConnection::~SQLiteConnection() {
    // A statement left unfinalized would keep the plain close from closing the handle.
    for (sqlite3_stmt* statement : std::as_const(cache))
        sqlite3_finalize(statement);
    sqlite3_close(db);
}

sqlite3_stmt* SQLiteConnection::cachedStatement(const QString& sql) {
    std::lock_guard guard(cacheLock);
    return cache.take(sql);
}

void SQLiteConnection::giveBack(const QString& sql, sqlite3_stmt* statement) {
    // Resetting ends the statement's read of the database, so an idle statement holds no lock; its
    // result repeats the last step's error, which the caller has already read.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    {
        std::lock_guard guard(cacheLock);
        if (!cache.contains(sql) && cache.size() < statementCacheLimit) {
            cache.insert(sql, statement);
            return;
        }
    }
    sqlite3_finalize(statement);
}

namespace {

int bind(sqlite3_stmt* statement, int index, const SQLValue& value) {
    switch (value.kind) {
    case SQLValue::Kind::text: {
        if (!value.textValue)
            break;
        // By its byte count, so that a text holding U+0000 is stored whole and not up to it.
        const QByteArray utf8 = value.textValue->toUtf8();
        return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case SQLValue::Kind::integer:
        if (!value.integerValue)
            break;
        return sqlite3_bind_int64(statement, index, *value.integerValue);
    case SQLValue::Kind::real:
        if (!value.realValue)
            break;
        return sqlite3_bind_double(statement, index, *value.realValue);
    case SQLValue::Kind::blob:
        if (!value.blobValue)
            break;
        if (value.blobValue->isEmpty())
            return sqlite3_bind_zeroblob(statement, index, 0);
        return sqlite3_bind_blob(statement, index, value.blobValue->constData(), int(value.blobValue->size()),
                                 SQLITE_TRANSIENT);
    }
    return sqlite3_bind_null(statement, index);
}

} // namespace

SQLiteStatement SQLiteConnection::prepare(const QString& sql, const std::vector<SQLValue>& values) {
    sqlite3_stmt* raw = cachedStatement(sql);
    if (!raw) {
        const QByteArray utf8 = sql.toUtf8();
        // Empty or comment-only text gives no statement and no error code; it is still a failure.
        if (sqlite3_prepare_v2(db, utf8.constData(), -1, &raw, nullptr) != SQLITE_OK || !raw)
            throw SQLiteError::fromHandle(db);
    }
    SQLiteStatement statement(raw, this, sql);

    int index = 1;
    for (const SQLValue& value : values) {
        const int result = bind(raw, index, value);
        if (result != SQLITE_OK)
            throw SQLiteError::fromHandle(db);
        ++index;
    }
    return statement;
}

void SQLiteConnection::run(SQLiteStatement statement) {
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE)
        throw SQLiteError::fromHandle(db);
}

// SQLite ends the transaction itself after some errors, and ROLLBACK then fails. Letting that out
// would replace the error transaction() is about to rethrow.
void SQLiteConnection::rollbackQuietly() {
    try {
        run(QStringLiteral("ROLLBACK"));
    } catch (const SQLiteError&) {
    }
}

// readSession also calls this while handling the body's exception, which a failing COMMIT must not
// displace.
void SQLiteConnection::commitQuietly() {
    try {
        run(QStringLiteral("COMMIT"));
    } catch (const SQLiteError&) {
    }
}

} // namespace quillby
