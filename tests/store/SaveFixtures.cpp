/*
 * Lists a store's attachment folder by name and logs what a connection does through two SQLite
 * callbacks. The constructor registers both with `this` as their context and the destructor clears
 * them, so the recorder must go before the connection closes.
 */
#include "SaveFixtures.h"

#include <QDir>

namespace quillby::test {

QStringList attachmentNames(const HistoryStore& store) {
    return QDir(store.attachmentsFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {

// The update hook reports no other operation than these three, so the default case is the delete.
const char* operationName(int operation) {
    switch (operation) {
    case SQLITE_INSERT:
        return "INSERT";
    case SQLITE_UPDATE:
        return "UPDATE";
    default:
        return "DELETE";
    }
}

} // namespace

WriteRecorder::WriteRecorder(SQLiteConnection& db) : handle(db.handle()) {
    // A connection has room for one update hook, so a second recorder on it would take this one's
    // place.
    sqlite3_update_hook(
        handle,
        [](void* self, int operation, const char*, const char* table, sqlite3_int64) {
            static_cast<WriteRecorder*>(self)->changes.push_back(
                QString::fromLatin1(operationName(operation)) + QLatin1Char(' ') + QString::fromUtf8(table));
        },
        this);
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* self, void* statement, void*) {
            static_cast<WriteRecorder*>(self)->statements.push_back(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        this);
}

WriteRecorder::~WriteRecorder() {
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
}

} // namespace quillby::test
