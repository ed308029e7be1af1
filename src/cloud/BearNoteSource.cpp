/*
 * Reads from Bear's database what the cloud sync needs, through queries that only select.
 * catchNotes() lists the unlocked, untrashed notes whose tags qualify, each with a digest that
 * shows later whether it changed. rereadNote() then takes one note's key, tests the same lock and
 * trash conditions again and loads the full note with its current tags. readTags() and findMade()
 * stand apart from that path: one lists the tags in use, the other finds a note by its exact text.
 */
#include "BearNoteSource.h"

#include "cloud/TagPath.h"

namespace quillby {

// The two flags may be NULL or 0, but the other four columns must be NULL, so a single leftover
// encryption field keeps a note out. Queries that use this must name the note table `n`. It has to
// stay above them, because constants in one source file are initialised in order.
const QString lockClause = QStringLiteral(
    "COALESCE(n.ZENCRYPTED, 0) = 0 AND COALESCE(n.ZLOCKED, 0) = 0 AND n.ZPASSWORD IS NULL\n"
    "AND n.ZENCRYPTIONUNIQUEIDENTIFIER IS NULL AND n.ZENCRYPTEDDATA IS NULL AND n.ZENCRYPTIONDATE IS NULL");

// readCaughtRow() reads these columns by position, so both must change together. The fifth column
// gathers what marks a change: date, archived flag, text length in bytes, title and files. A
// missing text gives -1, which differs from the 0 of an empty one, and a file that finishes
// downloading turns its “:0” into “:1”. The sixth counts files larger than the bound cap; one of
// exactly that size is not counted.
const QString catchQuery =
    QStringLiteral(
        "SELECT n.Z_PK, n.ZUNIQUEIDENTIFIER, COALESCE(n.ZTITLE, ''),\n"
        "       (SELECT group_concat(t.ZTITLE, char(10)) FROM (\n"
        "           SELECT tag.ZTITLE FROM Z_5TAGS j JOIN ZSFNOTETAG tag ON tag.Z_PK = j.Z_13TAGS\n"
        "           WHERE j.Z_5NOTES = n.Z_PK AND tag.ZTITLE IS NOT NULL ORDER BY tag.ZTITLE) t),\n"
        "       COALESCE(n.ZMODIFICATIONDATE, 0) || '|' || COALESCE(n.ZARCHIVED, 0)\n"
        "       || '|' || COALESCE(length(CAST(n.ZTEXT AS BLOB)), -1) || '|' || COALESCE(n.ZTITLE, '') || "
        "'|'\n"
        "       || COALESCE((SELECT group_concat(f.ZUNIQUEIDENTIFIER || ':' || COALESCE(f.ZDOWNLOADED, 0), "
        "',')\n"
        "                    FROM (SELECT * FROM ZSFNOTEFILE ORDER BY Z_PK) f\n"
        "                    WHERE f.ZNOTE = n.Z_PK AND COALESCE(f.ZPERMANENTLYDELETED, 0) = 0 AND "
        "COALESCE(f.ZUNUSED, 0) = 0), ''),\n"
        "       (SELECT count(*) FROM ZSFNOTEFILE f WHERE f.ZNOTE = n.Z_PK AND "
        "COALESCE(f.ZPERMANENTLYDELETED, 0) = 0\n"
        "            AND COALESCE(f.ZUNUSED, 0) = 0 AND COALESCE(f.ZFILESIZE, 0) > ?)\n"
        "FROM ZSFNOTE n\n"
        "WHERE n.ZUNIQUEIDENTIFIER IS NOT NULL AND COALESCE(n.ZTRASHED, 0) = 0\n"
        "  AND COALESCE(n.ZPERMANENTLYDELETED, 0) = 0 AND ") +
    lockClause + QStringLiteral("\nORDER BY n.ZMODIFICATIONDATE DESC");

const QString rereadCheckQuery =
    QStringLiteral("SELECT n.Z_PK FROM ZSFNOTE n WHERE n.Z_PK = ? AND COALESCE(n.ZTRASHED, 0) = 0\n"
                   "AND COALESCE(n.ZPERMANENTLYDELETED, 0) = 0 AND ") +
    lockClause;

// An aggregate without GROUP BY gives one row even for a note with no tags; its value is then
// NULL.
const QString rereadTagsQuery =
    QStringLiteral("SELECT group_concat(t.ZTITLE, char(10)) FROM (\n"
                   "    SELECT tag.ZTITLE FROM Z_5TAGS j JOIN ZSFNOTETAG tag ON tag.Z_PK = j.Z_13TAGS\n"
                   "    WHERE j.Z_5NOTES = ? AND tag.ZTITLE IS NOT NULL ORDER BY tag.ZTITLE) t");

// The inner joins drop tags that no remaining note carries. Locked notes still count, since the
// lock clause is not applied. NOCASE affects the order only, so “Work” and “work” both stay in the
// list.
const QString tagQuery = QStringLiteral(
    "SELECT DISTINCT t.ZTITLE FROM ZSFNOTETAG t\n"
    "JOIN Z_5TAGS j ON j.Z_13TAGS = t.Z_PK\n"
    "JOIN ZSFNOTE n ON n.Z_PK = j.Z_5NOTES\n"
    "WHERE t.ZTITLE IS NOT NULL AND COALESCE(n.ZTRASHED, 0) = 0 AND COALESCE(n.ZPERMANENTLYDELETED, 0) = 0\n"
    "ORDER BY t.ZTITLE COLLATE NOCASE");

const QString madeQuery =
    QStringLiteral("SELECT ZUNIQUEIDENTIFIER FROM ZSFNOTE\n"
                   "WHERE ZTEXT = ? AND ZCREATIONDATE >= ? AND ZUNIQUEIDENTIFIER IS NOT NULL\n"
                   "ORDER BY ZCREATIONDATE LIMIT 1");

namespace {

QStringList splitTags(const QString& joined) {
    return joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

CaughtNote readCaughtRow(const SQLiteRow& row) {
    CaughtNote note;
    note.key = row.integer(0).value_or(0);
    note.id = row.textOrEmpty(1);
    note.title = row.textOrEmpty(2);
    // SQLite's order of the titles stays: QString orders text beyond U+FFFF differently.
    note.tags = splitTags(row.textOrEmpty(3));
    // Tags are part of the digest, so retagging alone changes the mark. A note dated 7.5, not
    // archived, 12 bytes long, titled “Plan”, without files and tagged “work” is digested from
    // “7.5|0|12|Plan||work”.
    note.mark = markDigest(row.textOrEmpty(4) + QLatin1Char('|') + note.tags.join(QLatin1Char(',')));
    note.tooLarge = row.integer(5).value_or(0);
    return note;
}

std::vector<CaughtNote> BearNoteSource::catchNotes(const QStringList& sync,
                                                   const QStringList& exclude) const {
    // With no tags chosen nothing is synced, and the database is not even read.
    if (sync.isEmpty())
        return {};
    const std::vector<CaughtNote> rows = library.read([](SQLiteConnection& connection) {
        return connection.rows(catchQuery, {SQLValue::integer(attachmentCap)}, readCaughtRow);
    });
    std::vector<CaughtNote> caught;
    for (const CaughtNote& note : rows) {
        // Exclusion wins: with “work” synced and “home” excluded, a note carrying both is left
        // out.
        if (tagMatches(sync, note.tags) && !tagMatches(exclude, note.tags) &&
            !tagMatches(neverSyncTags, note.tags))
            caught.push_back(note);
    }
    return caught;
}

std::optional<RereadNote> BearNoteSource::rereadNote(int64_t key) const {
    return library.read([&](SQLiteConnection& connection) -> std::optional<RereadNote> {
        // This comes before loading because the note may have been locked or trashed since it was
        // caught. Only the presence of a row matters, not its value.
        const auto found = connection.rows(rereadCheckQuery, {SQLValue::integer(key)},
                                           [](const SQLiteRow&) { return true; });
        if (found.empty())
            return std::nullopt;
        std::optional<BearNote> note = library.loadNote(key, connection);
        if (!note)
            return std::nullopt;
        const auto tags = connection.rows(rereadTagsQuery, {SQLValue::integer(key)},
                                          [](const SQLiteRow& row) { return splitTags(row.textOrEmpty(0)); });
        return RereadNote{std::move(*note), tags.empty() ? QStringList() : tags.front()};
    });
}

QStringList BearNoteSource::readTags() const {
    const auto titles = library.read([](SQLiteConnection& connection) {
        return connection.rows(tagQuery, {}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    });
    return QStringList(titles.begin(), titles.end());
}

std::optional<QString> BearNoteSource::findMade(const QString& text, Seconds since) const {
    const auto found = library.read([&](SQLiteConnection& connection) {
        // `since` is shifted to the epoch of Bear's creation dates before the comparison. If
        // several notes have this text, the earliest one made at or after that time is the answer.
        return connection.rows(madeQuery, {SQLValue::text(text), SQLValue::real(since - bearEpochOffset)},
                               [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    });
    return found.empty() ? std::nullopt : std::optional(found.front());
}

} // namespace quillby
