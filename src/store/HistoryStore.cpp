#include "HistoryStore.h"

#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "store/HistoryError.h"
#include "store/HistoryLock.h"
#include "store/SQLiteConnection.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace quillby {

QString HistoryError::description() const {
    return QStringLiteral("The history was written by a newer version (%1).").arg(version);
}

// Run by createSchema on a new file only, so a change here also needs a higher schemaVersion and
// an upgrade step in open. versions.note_id is checked at commit, not at each statement, so within
// one transaction a version may be inserted before its note's row.
const std::vector<QString> HistoryStore::schema = {
    QStringLiteral("CREATE TABLE notes (\n"
                   "    id TEXT PRIMARY KEY, title TEXT NOT NULL, created REAL, locked INTEGER NOT NULL, "
                   "archived INTEGER NOT NULL,\n"
                   "    trashed INTEGER NOT NULL, trashed_at REAL, gone_at REAL, mark TEXT NOT NULL,\n"
                   "    latest_version INTEGER, latest_hash TEXT, changed_at REAL\n"
                   ")"),
    QStringLiteral("CREATE TABLE passwords (\n"
                   "    id INTEGER PRIMARY KEY AUTOINCREMENT, bear_id TEXT NOT NULL, data BLOB, hint BLOB, "
                   "version INTEGER,\n"
                   "    biometry INTEGER, created REAL, device TEXT, digest TEXT NOT NULL UNIQUE\n"
                   ")"),
    QStringLiteral("CREATE TABLE versions (\n"
                   "    id INTEGER PRIMARY KEY AUTOINCREMENT, note_id TEXT NOT NULL REFERENCES notes(id) "
                   "DEFERRABLE INITIALLY "
                   "DEFERRED, saved_at REAL NOT NULL,\n"
                   "    changed_at REAL NOT NULL, title TEXT NOT NULL, text BLOB, locked_data BLOB, "
                   "locked_key_id TEXT,\n"
                   "    password_id INTEGER REFERENCES passwords(id), device TEXT, content_hash TEXT NOT "
                   "NULL, changed_by TEXT\n"
                   ")"),
    QStringLiteral("CREATE INDEX versions_by_note ON versions (note_id, id)"),
    QStringLiteral(
        "CREATE TABLE attachments (file TEXT PRIMARY KEY, size INTEGER NOT NULL, saved_at REAL NOT NULL)"),
    QStringLiteral(
        "CREATE TABLE version_attachments (\n"
        "    version_id INTEGER NOT NULL REFERENCES versions(id), position INTEGER NOT NULL, bear_file_id "
        "TEXT NOT "
        "NULL,\n"
        "    filename TEXT NOT NULL, size INTEGER NOT NULL, file TEXT REFERENCES attachments(file),\n"
        "    locked_data BLOB, locked_key_id TEXT, PRIMARY KEY (version_id, position)\n"
        ")"),
    QStringLiteral(
        "CREATE TABLE bear_files (bear_file_id TEXT PRIMARY KEY, size INTEGER NOT NULL, modified REAL NOT "
        "NULL, file TEXT NOT NULL REFERENCES attachments(file))"),
    QStringLiteral("CREATE TABLE status (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
};

namespace {

// The one lock of the history file at `path` in this process, made when no store holds it.
std::shared_ptr<std::recursive_mutex> lockOfFile(const QString& path) {
    static std::mutex registryLock;
    // Weak entries let a mutex go with its last user. Lookup and creation share one hold of
    // registryLock; otherwise two threads opening the same file could each make a mutex of their
    // own.
    static std::map<QString, std::weak_ptr<std::recursive_mutex>> locks;
    std::lock_guard guard(registryLock);
    std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::recursive_mutex>& entry = locks[path];
    auto lock = entry.lock();
    if (!lock) {
        lock = std::make_shared<std::recursive_mutex>();
        entry = lock;
    }
    return lock;
}

// A file that SQLite has just created answers 0, which open takes to mean that there is no schema
// yet.
int64_t userVersion(SQLiteConnection& db) {
    const auto rows = db.rows(QStringLiteral("PRAGMA user_version"), {},
                              [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
    return rows.empty() ? 0 : rows.front();
}

} // namespace

QString HistoryStore::defaultFolder() {
    return joinPath(applicationSupportFolder(), bundleIdentifier);
}

// lock is bound through this->fileLock because the parameter has been moved from by then; fileLock
// must therefore stay declared before lock.
HistoryStore::HistoryStore(QString folder, std::shared_ptr<std::recursive_mutex> fileLock,
                           std::shared_ptr<SQLiteConnection> db, std::optional<uint64_t> openedFileID)
    : folder(std::move(folder)), openedFileID(openedFileID), fileLock(std::move(fileLock)),
      lock(*this->fileLock), db(std::move(db)) {}

// open spells the same file name itself, before there is a store to ask, so the two must agree.
QString HistoryStore::databasePath() const {
    return joinPath(folder, QStringLiteral("history.sqlite"));
}

QString HistoryStore::attachmentsFolder() const {
    return joinPath(folder, QStringLiteral("attachments"));
}

std::shared_ptr<HistoryStore> HistoryStore::open(const QString& folder) {
    makePrivateFolder(folder);
    const QString attachments = joinPath(folder, QStringLiteral("attachments"));
    makePrivateFolder(attachments);

    const QString path = joinPath(folder, QStringLiteral("history.sqlite"));
    // The folder's own path, so that every spelling of it finds the same lock.
    auto fileLock = lockOfFile(joinPath(canonicalPath(folder), QStringLiteral("history.sqlite")));
    Guard guard(*fileLock);
    auto db = SQLiteConnection::open(path, false);

    // Read before any pragma, so that a file of a newer schema is refused without a change to it.
    const int64_t version = userVersion(*db);
    if (version > schemaVersion)
        throw HistoryError::newerFile(version);

    db->run(QStringLiteral("PRAGMA journal_mode = DELETE"));
    db->run(QStringLiteral("PRAGMA synchronous = FULL"));
    db->run(QStringLiteral("PRAGMA fullfsync = ON"));
    // Set before the transactions below, since SQLite ignores a change of foreign_keys inside one;
    // the setting also belongs to the connection, not the file, so each opening repeats it.
    db->run(QStringLiteral("PRAGMA foreign_keys = ON"));

    // Version 2 needs neither step. Each step sets user_version inside its own transaction, so an
    // interrupted one leaves the old number and runs again at the next opening.
    if (version == 1)
        db->transaction([&] { addChangedBy(*db); });
    else if (version == 0)
        db->transaction([&] { createSchema(*db); });

    // The constructor is private, so make_shared cannot reach it. Moving fileLock hands over the
    // pointer only; the mutex that guard holds stays where it is.
    auto store = std::shared_ptr<HistoryStore>(
        new HistoryStore(folder, std::move(fileLock), std::move(db), fileAttributes(path).fileNumber));
    removeIncomingLeftovers(folder, attachments);
    return store;
}

void HistoryStore::createSchema(SQLiteConnection& db) {
    for (const QString& statement : schema)
        db.run(statement);
    db.run(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
}

// Rows already there get NULL in the new column. Writing schemaVersion is right only while it is
// 2, since this step brings a file no further than that.
void HistoryStore::addChangedBy(SQLiteConnection& db) {
    db.run(QStringLiteral("ALTER TABLE versions ADD COLUMN changed_by TEXT"));
    db.run(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
}

void HistoryStore::removeIncomingLeftovers(const QString& folder, const QString& attachments) {
    // A copy under way belongs to the program that holds the history's lock: with this process's own
    // lock, or one taken for just this, nothing else copies; while another program holds it, all stays.
    std::shared_ptr<HistoryLock> lock = HistoryLock::heldHere(folder);
    try {
        // take gives null for a lock held in this process too, which is why heldHere is asked
        // first. A failure to lock only skips the cleanup, and the opening goes on.
        if (!lock)
            lock = HistoryLock::take(folder);
    } catch (const std::exception&) {
        return;
    }
    if (lock)
        removeEntriesStartingWith(attachments, incomingPrefix);
}

} // namespace quillby
