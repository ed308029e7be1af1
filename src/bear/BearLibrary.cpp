/*
 * Reads Bear's SQLite tables into note, file and password records. loadNotes() works on the
 * caller's connection and joins its queries in memory: files are grouped by note key, notes pick
 * up their files, and locked notes then get their password record. Each attachment row also goes
 * through attachmentLocation(), so loading notes touches the file system as well as the database.
 * allNoteIDs() and lockedNoteData() go through read() instead, for a session of their own.
 */
#include "BearLibrary.h"

#include "platform/BearPaths.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>

namespace quillby {

namespace {

// The note keys go between head and tail. readFileRow() takes these columns by position, so the
// two must change together.
const QString fileQueryHead =
    QStringLiteral(R"sql(SELECT ZNOTE, ZUNIQUEIDENTIFIER, COALESCE(ZFILENAME, ''), COALESCE(ZFILESIZE, 0),
       ZENCRYPTEDDATA, ZENCRYPTIONUNIQUEIDENTIFIER
FROM ZSFNOTEFILE
WHERE ZNOTE IN ()sql");

// The order by key fixes the order of each note's files from one read to the next.
const QString fileQueryTail = QStringLiteral(R"sql() AND ZUNIQUEIDENTIFIER IS NOT NULL
  AND COALESCE(ZPERMANENTLYDELETED, 0) = 0 AND COALESCE(ZUNUSED, 0) = 0
ORDER BY Z_PK)sql");

// readNoteRow() relies on these positions, counted from 0: the text is 3, the locked flag 4 and
// the password's key 7.
const QString noteQueryHead = QStringLiteral(
    R"sql(SELECT Z_PK, ZUNIQUEIDENTIFIER, COALESCE(ZTITLE, ''), ZTEXT, COALESCE(ZENCRYPTED, 0), ZENCRYPTEDDATA,
       ZENCRYPTIONUNIQUEIDENTIFIER, ZPASSWORD, ZCREATIONDATE, ZMODIFICATIONDATE,
       COALESCE(ZTRASHED, 0), ZTRASHEDDATE, COALESCE(ZARCHIVED, 0), ZLASTEDITINGDEVICE
FROM ZSFNOTE WHERE Z_PK IN ()sql");

// SQL promises no order by itself, not even that of the key list; this one sets the order of
// loadNotes()' result.
const QString noteQueryTail = QStringLiteral(") ORDER BY Z_PK");

// The whole table is read, with no filter by key; readPasswordRow() takes the columns by position.
const QString passwordQuery = QStringLiteral(
    R"sql(SELECT Z_PK, COALESCE(ZUNIQUEIDENTIFIER, ''), ZENCRYPTEDDATA, ZHINT, COALESCE(ZENCRYPTIONVERSION, 0),
       COALESCE(ZBIOMETRY, 0), ZCREATIONDATE, ZCREATIONDEVICE
FROM ZSFPASSWORD)sql");

const QString allIDsQuery =
    QStringLiteral("SELECT ZUNIQUEIDENTIFIER FROM ZSFNOTE WHERE ZUNIQUEIDENTIFIER IS NOT NULL "
                   "AND COALESCE(ZPERMANENTLYDELETED, 0) = 0");

// Ids asked for in one statement, far below SQLite's limit of parameters.
constexpr size_t lockedQueryChunk = 500;

std::optional<double> bearTime(const SQLiteRow& row, int column) {
    // A NULL time stays absent. Read as 0 it would turn into the offset itself, which looks like a
    // real date.
    if (const auto time = row.real(column))
        return *time + bearEpochOffset;
    return std::nullopt;
}

// A name taken from Bear's database may only ever add one level below its folder.
bool isPlainComponent(const QString& name) {
    // "a.b" passes; ".." would climb out, "a/b" would add two levels, and a NUL would cut the path
    // short in a system call.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// Carries a note together with the keys that loadNotes() needs until the password is attached;
// `passwordKey` is set only for a locked note.
struct NoteRow {
    int64_t key = 0;
    BearNote note;
    std::optional<int64_t> passwordKey;
};

NoteRow readNoteRow(const SQLiteRow& row, const std::map<int64_t, std::vector<BearFile>>& files) {
    NoteRow result;
    result.key = row.integer(0).value_or(0);
    BearNote& note = result.note;
    note.id = row.textOrEmpty(1);
    note.title = row.textOrEmpty(2);
    // For a locked note the text column is not read, so `text` keeps its default, and the password
    // stays absent until loadNotes() has read that table.
    if (row.flag(4)) {
        note.locked = LockedCopy{row.blob(5), row.text(6), std::nullopt};
        result.passwordKey = row.integer(7);
    } else {
        note.text = row.textOrEmpty(3);
    }
    note.created = bearTime(row, 8);
    note.modified = bearTime(row, 9);
    note.trashed = row.flag(10);
    note.trashedAt = bearTime(row, 11);
    note.archived = row.flag(12);
    note.device = row.text(13);
    // A note without attachment rows has no entry in the map and keeps its default `files`.
    if (const auto found = files.find(result.key); found != files.end())
        note.files = found->second;
    return result;
}

std::pair<int64_t, BearPassword> readPasswordRow(const SQLiteRow& row) {
    return {row.integer(0).value_or(0),
            BearPassword{row.textOrEmpty(1), row.blob(2), row.blob(3), row.integer(4).value_or(0),
                         row.integer(5).value_or(0), bearTime(row, 6), row.text(7)}};
}

} // namespace

BearLibrary::BearLibrary() : folder(bearDataFolder()) {}

QString BearLibrary::databasePath() const {
    return joinPath(folder, bearDatabaseFileName);
}

std::vector<std::pair<int64_t, BearNote>> BearLibrary::loadNotes(const std::vector<int64_t>& keys,
                                                                 SQLiteConnection& connection) const {
    if (keys.empty())
        return {};
    // Numbers only, so the list is safe to place into the statements.
    QStringList numbers;
    for (const int64_t key : keys)
        numbers.append(QString::number(key));
    // Keys 7 and 12 give "7,12".
    const QString keyList = numbers.join(QLatin1Char(','));

    // Files are read before notes because readNoteRow() looks them up while it builds each note.
    const auto fileRows = connection.rows(fileQueryHead + keyList + fileQueryTail, {},
                                          [this](const SQLiteRow& row) { return readFileRow(row); });
    std::map<int64_t, std::vector<BearFile>> files;
    for (const auto& [key, file] : fileRows)
        files[key].push_back(file);

    auto noteRows = connection.rows(noteQueryHead + keyList + noteQueryTail, {},
                                    [&files](const SQLiteRow& row) { return readNoteRow(row, files); });
    if (noteRows.empty())
        return {};

    std::map<int64_t, BearPassword> passwords;
    const bool anyLocked = std::any_of(noteRows.begin(), noteRows.end(),
                                       [](const NoteRow& row) { return row.note.locked.has_value(); });
    if (anyLocked) {
        for (auto& [key, password] : connection.rows(passwordQuery, {}, readPasswordRow))
            passwords.insert_or_assign(key, std::move(password));
    }

    std::vector<std::pair<int64_t, BearNote>> result;
    result.reserve(noteRows.size());
    for (NoteRow& row : noteRows) {
        // A password key with no matching row leaves the locked copy without a password; the note
        // is still returned.
        if (row.passwordKey && row.note.locked) {
            if (const auto found = passwords.find(*row.passwordKey); found != passwords.end())
                row.note.locked->password = found->second;
        }
        result.emplace_back(row.key, std::move(row.note));
    }
    return result;
}

std::optional<BearNote> BearLibrary::loadNote(int64_t key, SQLiteConnection& connection) const {
    auto notes = loadNotes({key}, connection);
    if (notes.empty())
        return std::nullopt;
    // The move is spelled out because a member of a local vector's element would otherwise be
    // copied.
    return std::move(notes.front().second);
}

std::set<QString> BearLibrary::allNoteIDs() const {
    return read([](SQLiteConnection& connection) {
        const auto ids =
            connection.rows(allIDsQuery, {}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
        return std::set<QString>(ids.begin(), ids.end());
    });
}

std::map<QString, std::optional<QByteArray>> BearLibrary::lockedNoteData(const std::set<QString>& ids) const {
    if (ids.empty())
        return {};
    // A vector allows chunks by index; coming from a set, its ids are unique, so none is asked for
    // twice.
    const std::vector<QString> all(ids.begin(), ids.end());
    return read([&](SQLiteConnection& connection) {
        std::map<QString, std::optional<QByteArray>> found;
        // A statement takes only so many parameters; any number of notes is asked for in chunks.
        for (size_t start = 0; start < all.size(); start += lockedQueryChunk) {
            // With 1200 ids the chunks cover 0 to 499, 500 to 999 and 1000 to 1199; the minimum
            // keeps the last one inside the vector.
            const size_t end = std::min(all.size(), start + lockedQueryChunk);
            std::vector<SQLValue> values;
            QStringList marks;
            for (size_t index = start; index < end; ++index) {
                // Ids are text, so they are bound as parameters, one mark for each value, unlike
                // the numeric keys in loadNotes().
                values.push_back(SQLValue::text(all[index]));
                marks << QStringLiteral("?");
            }
            // All chunks run in the same read session and so see one state of the database. Should
            // an id occur in two rows, the first one met is kept.
            for (auto& [id, data] : connection.rows(
                     QStringLiteral("SELECT ZUNIQUEIDENTIFIER, ZENCRYPTEDDATA FROM ZSFNOTE WHERE "
                                    "COALESCE(ZENCRYPTED, 0) != 0 "
                                    "AND COALESCE(ZPERMANENTLYDELETED, 0) = 0 AND ZUNIQUEIDENTIFIER IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     values, [](const SQLiteRow& row) { return std::pair(row.textOrEmpty(0), row.blob(1)); }))
                found.emplace(std::move(id), std::move(data));
        }
        return found;
    });
}

std::optional<QString> BearLibrary::attachmentLocation(const QString& id, const QString& filename) const {
    // An empty file name, which is what the query gives for NULL, ends here too and leaves the
    // attachment without a location.
    if (!isPlainComponent(id) || !isPlainComponent(filename))
        return std::nullopt;
    const QString localFiles = joinPath(folder, bearLocalFilesName);
    // The first folder that has the file decides: if its path is refused below, the second folder
    // is not tried.
    for (const QString& kind : {bearNoteImagesName, bearNoteFilesName}) {
        const QString candidate = joinPath(joinPath(joinPath(localFiles, kind), id), filename);
        if (!fileExists(candidate))
            continue;
        // Whatever else keeps the file from being read is for its reader to find; the reader opens it the
        // same way, so a link that appears only after this look leads it nowhere either.
        try {
            // Opened only to learn whether it throws; the result is not used.
            openBearAttachment(candidate);
        } catch (const PlatformError& error) {
            // ELOOP alone rules the path out. With another error, such as a denied read, the
            // location is still returned and the reader meets that error itself.
            if (error.code != ELOOP)
                return candidate;
            logCouldNot(QStringLiteral("copy Bear's attachment “%1”: it leads out of Bear's “%2” folder.")
                            .arg(joinPath(id, filename), bearLocalFilesName));
            return std::nullopt;
        }
        return candidate;
    }
    return std::nullopt;
}

std::pair<int64_t, BearFile> BearLibrary::readFileRow(const SQLiteRow& row) const {
    BearFile file;
    file.id = row.textOrEmpty(1);
    file.filename = row.textOrEmpty(2);
    file.size = row.integer(3).value_or(0);
    // Needs the id and file name set above. The row is kept when no location is found, so the
    // attachment stays listed without a path.
    file.location = attachmentLocation(file.id, file.filename);
    file.lockedData = row.blob(4);
    file.lockedKeyID = row.text(5);
    return {row.integer(0).value_or(0), std::move(file)};
}

} // namespace quillby
