/*
 * Answers read-only questions about the saved history: counts, lists of notes and versions, and
 * the full content of one version. Two shared column lists are paired by position with the row
 * readers below them, so a statement built from a list is decoded by its matching reader. The list
 * queries return summaries without note text; only versionContent loads a version's stored text,
 * unpacks it and adds its password and attachments. Each method holds the store's lock while it
 * reads.
 */
#include "HistoryStore.h"
#include "platform/Paths.h"
#include "store/SQLiteConnection.h"
#include "store/TextCompression.h"

namespace quillby {

namespace {

// readVersionSummary takes these by index, 0 to 6, and versionContent appends its own columns from
// 7 on, so a column added here shifts the indexes in readStoredVersion too. The lock state is a
// NULL test, which spares the lists from loading the locked data itself.
const QString versionColumns = QStringLiteral(
    "v.id, v.note_id, v.changed_at, v.saved_at, v.title, v.locked_data IS NOT NULL, v.changed_by");

// Needs the notes table under the alias n. The subquery lands at index 6 and yields 0 for a note
// without versions, so such a note still appears in the results.
const QString noteColumns = QStringLiteral("n.id, n.title, n.locked, n.trashed, n.gone_at, n.changed_at,\n"
                                           "(SELECT COUNT(*) FROM versions v WHERE v.note_id = n.id)");

VersionSummary readVersionSummary(const SQLiteRow& row) {
    return VersionSummary{
        .id = row.integer(0).value_or(0),
        .noteID = row.textOrEmpty(1),
        .changed = row.real(2).value_or(0),
        .saved = row.real(3).value_or(0),
        .title = row.textOrEmpty(4),
        .locked = row.integer(5).value_or(0) != 0,
        .changedBy = row.text(6),
    };
}

// Index 6 is read before 5 because designated initializers follow the order in which the fields
// are declared. On NULL, gone and lastChanged stay empty instead of becoming 0, which would read
// as a real time.
NoteSummary readNoteSummary(const SQLiteRow& row) {
    return NoteSummary{
        .id = row.textOrEmpty(0),
        .title = row.textOrEmpty(1),
        .locked = row.integer(2).value_or(0) != 0,
        .trashed = row.integer(3).value_or(0) != 0,
        .gone = row.real(4),
        .versions = row.integer(6).value_or(0),
        .lastChanged = row.real(5),
    };
}

// What LIKE takes literally: the backslash first, so the escapes added after it are not doubled.
QString likeContaining(QString text) {
    // The text 50%_a becomes the pattern %50\%\_a%, which finds it anywhere in a title. Empty text
    // gives %%, which matches every title that is not NULL.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// A version row with its stored text still compressed.
struct StoredVersion {
    VersionSummary version;
    std::optional<QByteArray> text;
    std::optional<LockedCopy> locked;
    std::optional<QString> device;
};

StoredVersion readStoredVersion(const SQLiteRow& row) {
    StoredVersion stored{
        .version = readVersionSummary(row), .text = row.blob(7), .locked = {}, .device = row.text(17)};
    // A locked_data that is not NULL marks the version as locked. The password columns come from a
    // LEFT JOIN, so a NULL bear_id at index 10 means that no password row was linked.
    if (auto data = row.blob(8)) {
        std::optional<BearPassword> password;
        if (auto bearID = row.text(10)) {
            password = BearPassword{
                .id = *bearID,
                .data = row.blob(11),
                .hint = row.blob(12),
                .version = row.integer(13).value_or(0),
                .biometry = row.integer(14).value_or(0),
                .created = row.real(15),
                .device = row.text(16),
            };
        }
        stored.locked = LockedCopy{.data = std::move(data), .keyID = row.text(9), .password = password};
    }
    return stored;
}

} // namespace

std::optional<Seconds> HistoryStore::lastSavedAt() const {
    Guard guard(lock);
    const auto times = db->rows(QStringLiteral("SELECT MAX(saved_at) FROM versions"), {},
                                [](const SQLiteRow& row) { return row.real(0); });
    // MAX over an empty table still returns one row, holding NULL, so an empty history comes out
    // as no value through front().
    return times.empty() ? std::nullopt : times.front();
}

HistoryStore::Counts HistoryStore::counts() const {
    Guard guard(lock);
    const auto count = [&](const QString& sql) {
        const auto values =
            db->rows(sql, {}, [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
        return values.empty() ? 0 : values.front();
    };
    const int64_t notes = count(QStringLiteral("SELECT COUNT(*) FROM notes"));
    return Counts{notes, count(QStringLiteral("SELECT COUNT(*) FROM versions"))};
}

// The bound is inclusive, and versions changed at the same moment are ordered by descending id,
// which keeps the list order stable.
std::vector<VersionSummary> HistoryStore::versionsChangedSince(Seconds since) const {
    Guard guard(lock);
    return db->rows(
        QStringLiteral("SELECT ") + versionColumns +
            QStringLiteral(" FROM versions v WHERE v.changed_at >= ? ORDER BY v.changed_at DESC, v.id DESC"),
        {SQLValue::real(since)}, readVersionSummary);
}

std::optional<NoteSummary> HistoryStore::noteSummary(const QString& noteID) const {
    Guard guard(lock);
    const auto notes =
        db->rows(QStringLiteral("SELECT ") + noteColumns + QStringLiteral(" FROM notes n WHERE n.id = ?"),
                 {SQLValue::text(noteID)}, readNoteSummary);
    return notes.empty() ? std::nullopt : std::optional(notes.front());
}

std::vector<VersionSummary> HistoryStore::versionsOfNote(const QString& noteID) const {
    Guard guard(lock);
    return db->rows(QStringLiteral("SELECT ") + versionColumns +
                        QStringLiteral(" FROM versions v WHERE v.note_id = ? ORDER BY v.id DESC"),
                    {SQLValue::text(noteID)}, readVersionSummary);
}

// The parentheses around the OR matter: AND binds tighter, so without them a trashed note would
// match whatever its title.
std::vector<NoteSummary> HistoryStore::searchNotes(NotePlace place, const QString& text) const {
    // Only these two fixed conditions enter the statement; the search text is bound.
    const QString condition = place == NotePlace::inBear
                                  ? QStringLiteral("n.trashed = 0 AND n.gone_at IS NULL")
                                  : QStringLiteral("(n.trashed = 1 OR n.gone_at IS NOT NULL)");
    Guard guard(lock);
    return db->rows(QStringLiteral("SELECT ") + noteColumns + QStringLiteral(" FROM notes n\nWHERE ") +
                        condition +
                        QStringLiteral(" AND n.title LIKE ? ESCAPE '\\'\nORDER BY n.changed_at DESC, n.id"),
                    {SQLValue::text(likeContaining(text))}, readNoteSummary);
}

std::optional<VersionContent> HistoryStore::versionContent(int64_t versionID) const {
    Guard guard(lock);
    const auto versions = db->rows(
        QStringLiteral("SELECT ") + versionColumns +
            QStringLiteral(
                ", v.text, v.locked_data, v.locked_key_id,\n"
                "       p.bear_id, p.data, p.hint, p.version, p.biometry, p.created, p.device, v.device\n"
                "FROM versions v LEFT JOIN passwords p ON p.id = v.password_id\n"
                "WHERE v.id = ?"),
        {SQLValue::integer(versionID)}, readStoredVersion);
    if (versions.empty())
        return std::nullopt;
    const StoredVersion& stored = versions.front();

    const QString folder = attachmentsFolder();
    auto attachments =
        db->rows(QStringLiteral("SELECT bear_file_id, filename, size, file, locked_data, locked_key_id\n"
                                "FROM version_attachments WHERE version_id = ? ORDER BY position"),
                 {SQLValue::integer(versionID)}, [&](const SQLiteRow& row) {
                     // The table holds only a file name, so the path is built from the current
                     // attachments folder. A NULL name means that there is no stored copy; the
                     // entry is still returned with its other details.
                     const auto name = row.text(3);
                     return SavedAttachment{
                         .bearFileID = row.textOrEmpty(0),
                         .filename = row.textOrEmpty(1),
                         .size = row.integer(2).value_or(0),
                         .file = name ? std::optional(joinPath(folder, *name)) : std::nullopt,
                         .lockedData = row.blob(4),
                         .lockedKeyID = row.text(5),
                     };
                 });
    return VersionContent{
        .version = stored.version,
        .text = stored.text ? std::optional(decompressText(*stored.text)) : std::nullopt,
        .locked = stored.locked,
        .attachments = std::move(attachments),
        .device = stored.device,
    };
}

} // namespace quillby
