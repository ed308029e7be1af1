#pragma once

#include "bear/BearRecords.h"
#include "bear/ChangeScan.h"
#include "bear/SaverTiming.h"
#include "store/SQLiteConnection.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillby {

// What the file system shows of Bear's database: the Saver's stamp, and the size of the "-wal" side file,
// which grows with every write that lands there even within one tick of the file clock.
struct DatabaseStamp {
    FileStamp file;
    std::optional<int64_t> sideFileSize;
    bool operator==(const DatabaseStamp&) const = default;
};

// The signature query's rows, with their positions in ascending id order so that a scan can walk them
// beside the history's sorted maps instead of looking every row up.
struct SignatureRows {
    // `raw[i]`: the bytes row i was made from (see SignatureReader). With `last` holding the same ids in
    // the same order, its id order is taken instead of sorting again.
    SignatureRows(std::vector<SignatureRow> rows, std::vector<QByteArray> raw,
                  const SignatureRows* last = nullptr);
    std::vector<SignatureRow> rows;
    // Positions in `rows`, in ascending id order.
    std::vector<size_t> byID;
    // The ids in that order.
    std::vector<QString> sortedIDs;
    // The id, mark and lock signature texts of each row as SQLite gave them, NUL-separated; empty when
    // not kept.
    std::vector<QByteArray> raw;

private:
    void sortByID();
};

// Signature rows kept between the batches of one save pass. The signature query costs far more than the
// rest of a batch's read, and while Bear's database shows the same stamp its answer cannot have changed.
// The rows of the latest query also stay, whatever the stamp, across passes: a row whose texts are the
// same bytes as before takes its mark digest from there instead of hashing again.
struct SignatureCache {
    // The stamp the database showed both right before and right after the rows were read.
    std::optional<DatabaseStamp> stamp;
    // Absent: the next scan runs the signature query and keeps its rows here.
    std::optional<SignatureRows> rows;
    // The rows of the query before, kept only for their digests.
    std::optional<SignatureRows> last;

    // The next scan runs the query again; the rows stay as `last`.
    void forget();
};

// The reader of Bear's database. It never writes there and never decrypts anything. Every call opens a
// connection of its own and blocks its caller, on any thread; it keeps nothing between calls.
class BearLibrary {
public:
    // Bear's data folder under the current user's home folder.
    BearLibrary();
    explicit BearLibrary(QString folder) : folder(std::move(folder)) {}

    // Bear's "Application Data" folder in its group container.
    QString folder;

    QString databasePath() const;
    DatabaseStamp databaseStamp() const;

    // Runs `body` with a fresh read-only connection on Bear's database inside one read session.
    template <typename Body> auto read(Body body) const -> decltype(body(std::declval<SQLiteConnection&>()));

    // The notes of the given Z_PK keys that have a row, in ascending key order, with three statements
    // whatever the number of keys; the password table is read only for a batch with a locked note.
    // Runs inside the caller's read session.
    std::vector<std::pair<int64_t, BearNote>> loadNotes(const std::vector<int64_t>& keys,
                                                        SQLiteConnection& connection) const;
    std::optional<BearNote> loadNote(int64_t key, SQLiteConnection& connection) const;

    // The ids of all notes not permanently deleted, trashed and archived ones included, in a read session
    // of its own.
    std::set<QString> allNoteIDs() const;

    // The encrypted data, absent when there is none, of those of the given notes that Bear holds locked;
    // notes that are plain, permanently deleted or not there are left out. In a read session of its own.
    std::map<QString, std::optional<QByteArray>> lockedNoteData(const std::set<QString>& ids) const;

    // The real path of the attachment's file under "Local Files", "Note Images" before "Note Files"; absent
    // when neither exists, when the id or file name is not a single plain path component, and, with one
    // log line, when the path resolves to a place outside "Local Files".
    std::optional<QString> attachmentLocation(const QString& id, const QString& filename) const;

    // Sorts Bear's notes into changed, held and gone against what the history holds, and loads at most
    // `limit` of the changed ones. Runs inside the caller's read session. With a cache that holds rows,
    // they stand for the signature query's answer; otherwise the query runs and its rows go into the cache.
    ChangeScan scanChanges(SQLiteConnection& connection, const std::map<QString, QString>& known,
                           const std::set<QString>& lockedIDs, const std::map<QString, QString>& lockGone,
                           const std::map<QString, QString>& marks, size_t limit,
                           SignatureCache* cache = nullptr) const;

    // One batch of a save pass: scanChanges on a fresh connection in a read session of its own, reusing
    // the cached rows when the database's stamp is still the one they were read under. The stamps are
    // taken right before the read session and after its COMMIT; a read during which the stamp changed
    // drops the cache, and when it had used kept rows it is read again with the query, so that the
    // rows and the loaded notes describe one state of the database as far as the stamp can tell.
    ChangeScan readChanges(const std::map<QString, QString>& known, const std::set<QString>& lockedIDs,
                           const std::map<QString, QString>& lockGone,
                           const std::map<QString, QString>& marks, size_t limit,
                           SignatureCache& cache) const;

private:
    // The note key and the attachment of one row of the attachment query.
    std::pair<int64_t, BearFile> readFileRow(const SQLiteRow& row) const;
};

template <typename Body>
auto BearLibrary::read(Body body) const -> decltype(body(std::declval<SQLiteConnection&>())) {
    const auto connection = SQLiteConnection::open(databasePath(), true);
    return connection->readSession([&] { return body(*connection); });
}

} // namespace quillby
