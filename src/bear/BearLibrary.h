#pragma once

#include "bear/BearRecords.h"
#include "bear/ChangeScan.h"
#include "store/SQLiteConnection.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillby {

// The reader of Bear's database. It never writes there and never decrypts anything.
class BearLibrary {
public:
    // Bear's data folder under the current user's home folder.
    BearLibrary();
    explicit BearLibrary(QString folder) : folder(std::move(folder)) {}

    // Bear's "Application Data" folder in its group container.
    QString folder;

    QString databasePath() const;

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

    // The attachment's file under "Local Files", "Note Images" before "Note Files"; absent when neither
    // exists or when the id or file name is not a single plain path component.
    std::optional<QString> attachmentLocation(const QString& id, const QString& filename) const;

    // Sorts Bear's notes into changed, held and gone against what the history holds, and loads at most
    // `limit` of the changed ones. Runs inside the caller's read session.
    ChangeScan scanChanges(SQLiteConnection& connection, const std::map<QString, QString>& known,
                           const std::set<QString>& lockedIDs, const std::map<QString, QString>& lockGone,
                           const std::map<QString, QString>& marks, size_t limit) const;

private:
    // The note key and the attachment of one row of the attachment query.
    std::pair<int64_t, BearFile> readFileRow(const SQLiteRow& row) const;
};

// One row of the signature query.
SignatureRow readSignatureRow(const SQLiteRow& row);

template <typename Body>
auto BearLibrary::read(Body body) const -> decltype(body(std::declval<SQLiteConnection&>())) {
    const auto connection = SQLiteConnection::open(databasePath(), true);
    return connection->readSession([&] { return body(*connection); });
}

} // namespace quillby
