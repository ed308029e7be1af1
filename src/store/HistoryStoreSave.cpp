/*
 * Turns one note into a row of notes and, when its content differs from the latest version, a new
 * row of versions. The content hash decides between the two. A save stores the attachment copies
 * first, then asks whether anything at all would change, and only then opens a transaction that
 * adds the version, fills in late copies and updates the note's row. Passwords are shared between
 * versions through a digest, and a pending AI expectation is used up when a version is added. The
 * recursive use of the store's lock keeps these steps together.
 */
#include "HistoryStore.h"
#include "platform/Files.h"
#include "platform/Sha256.h"
#include "store/SQLiteConnection.h"
#include "store/TextCompression.h"

namespace quillby {

namespace {

// How long an expected AI change stays good for the next version of its note.
constexpr Seconds aiChangeWindow = 120.0;

} // namespace

// Decides what counts as a new version. Title, text, locked data, key ID, the locked flag and the
// files' IDs and names go in, in the order of note.files. Archiving, trashing, dates, the mark and
// a file's size are left out, so a change in those alone updates the note's row without adding a
// version. Altering the fields or their order makes every stored latest_hash differ, and the next
// save of each note would then add a version.
QString contentHash(const BearNote& note) {
    Sha256 digest;
    hashField(note.title.toUtf8(), digest);
    hashField(note.text.value_or(QString()).toUtf8(), digest);
    hashField(note.locked ? note.locked->data.value_or(QByteArray()) : QByteArray(), digest);
    hashField(note.locked ? note.locked->keyID.value_or(QString()).toUtf8() : QByteArray(), digest);
    // Tells a locked note that has neither data nor key ID from an unlocked one: both give two
    // empty fields above, and only this byte, 1 or 0, differs.
    hashField(QByteArray(1, note.locked ? '\1' : '\0'), digest);
    for (const BearFile& file : note.files) {
        hashField(file.id.toUtf8(), digest);
        hashField(file.filename.toUtf8(), digest);
    }
    return hexDigits(digest.result());
}

// Works from the note alone and touches no store, so it needs no lock. The attachment copies stay
// empty here; save then makes each copy itself.
NoteDigest noteDigest(const BearNote& note, bool withText) {
    NoteDigest digest{contentHash(note), std::nullopt, {}};
    // Without compressed text addVersion compresses the note itself, so a false withText only
    // postpones the work until a version is really written.
    if (withText && note.text) {
        try {
            digest.compressedText = compressText(*note.text);
        } catch (...) {
            // Left to the save, which throws it inside its transaction.
        }
    }
    return digest;
}

// Version, biometry, creation time and device are not part of the digest: a password that differs
// only in those finds the row already stored.
QString passwordDigest(const BearPassword& password) {
    Sha256 digest;
    digest.addData(password.id.toUtf8());
    digest.addData(password.data.value_or(QByteArray()));
    digest.addData(password.hint.value_or(QByteArray()));
    return hexDigits(digest.result());
}

// Gives the row ID for this password, adding the row if the table does not hold it yet.
int64_t HistoryStore::passwordID(const BearPassword& password) {
    Guard guard(lock);
    const QString digest = passwordDigest(password);
    db->run(
        QStringLiteral("INSERT OR IGNORE INTO passwords (bear_id, data, hint, version, biometry, created, "
                       "device, digest)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {SQLValue::text(password.id), SQLValue::blob(password.data), SQLValue::blob(password.hint),
         SQLValue::integer(password.version), SQLValue::integer(password.biometry),
         SQLValue::real(password.created), SQLValue::text(password.device), SQLValue::text(digest)});
    // Read back by digest, because an ignored insert leaves SQLite's last row ID at that of some
    // earlier insert.
    const auto ids =
        db->rows(QStringLiteral("SELECT id FROM passwords WHERE digest = ?"), {SQLValue::text(digest)},
                 [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
    return ids.front();
}

// Consumes what expectAIChange stored for the note and returns the name to credit. Called from
// addVersion, it runs inside the save's transaction, so the expectation disappears together with
// the version's being committed.
std::optional<QString> HistoryStore::takeAIChange(const QString& noteID, Seconds at) {
    Guard guard(lock);
    const QString key = aiChangePrefix + noteID;
    const std::optional<QString> value = status(key);
    if (!value)
        return std::nullopt;
    // Used up whether or not it applies, so a stale expectation never credits a later change.
    db->run(QStringLiteral("DELETE FROM status WHERE key = ?"), {SQLValue::text(key)});
    const auto expected = parseTimedStatusValue(*value);
    // The limit is inclusive: an expectation from second 1000 is credited to a version saved at
    // 1120, but not to one saved at 1121. A value that cannot be parsed credits nobody.
    if (expected && at - expected->first <= aiChangeWindow)
        return expected->second;
    return std::nullopt;
}

// Leaves the text uncompressed, since an unchanged note would never use the result.
bool HistoryStore::save(const BearNote& note, const QString& mark, Seconds at) {
    return save(note, mark, at, noteDigest(note, false));
}

// Returns true only when a version was added; filling in a copy or updating the note's row gives
// false. The digest must come from this same note, as its hash is taken over without being
// computed again. The lock must allow re-entry: storeAttachment, passwordID and takeAIChange take
// it again on this thread.
bool HistoryStore::save(const BearNote& note, const QString& mark, Seconds at, const NoteDigest& digest) {
    Guard guard(lock);
    // Holds pointers into note.files, so the note must outlive it. Entries keep the order of the
    // files, and a file without a stored copy stays in with an empty name.
    KeptFiles kept;
    kept.reserve(note.files.size());
    for (size_t index = 0; index < note.files.size(); ++index) {
        // The copies made ahead may be fewer than the files: with two copies, the file at index 2
        // gets a null pointer and is copied by storeAttachment.
        const bool ahead = index < digest.copies.size() && digest.copies[index];
        kept.emplace_back(&note.files[index],
                          storeAttachment(note.files[index], at, ahead ? &*digest.copies[index] : nullptr));
    }
    // The version about to be written names the moved copies; their names must survive a power loss.
    if (attachmentsMoved) {
        // The flag is cleared only after the sync returns. If the sync throws, it stays set and
        // the next save tries again, even if that save moves no file.
        syncFolder(attachmentsFolder());
        attachmentsMoved = false;
    }
    const QString& hash = digest.hash;
    // A note without a modification time takes the time of the save, so a later save finds another
    // changed_at and rewrites the row, though the hash still prevents a new version.
    const Seconds changedAt = note.modified.value_or(at);

    // The hourly full check saves every note again; most are unchanged and need no write transaction.
    if (alreadySaved(note, mark, hash, changedAt, kept))
        return false;

    return db->transaction([&] {
        // alreadySaved says only that something differs, not what, so the row is read again to
        // tell new content from a changed mark, flag or missing copy.
        const auto saved =
            db->rows(QStringLiteral("SELECT latest_version, latest_hash FROM notes WHERE id = ?"),
                     {SQLValue::text(note.id)}, [](const SQLiteRow& row) {
                         return std::pair{row.integer(0), row.text(1)};
                     });
        std::optional<int64_t> latest = saved.empty() ? std::nullopt : saved.front().first;
        // Compared with the latest version only: content that goes from A to B and back to A gives
        // three versions.
        const bool unchanged = !saved.empty() && saved.front().second == hash;

        if (unchanged) {
            // Fills in copies that were missing when the latest version was saved.
            for (const auto& [file, name] : kept) {
                // The condition on NULL in the update means that a copy already recorded is kept.
                if (name)
                    db->run(QStringLiteral("UPDATE version_attachments SET file = ? WHERE version_id = ? AND "
                                           "bear_file_id = ? AND file IS NULL"),
                            {SQLValue::text(name), SQLValue::integer(latest), SQLValue::text(file->id)});
            }
        } else {
            // Must come before the upsert, which writes the new version's ID as latest_version.
            latest = addVersion(note, at, changedAt, digest, kept);
        }

        // With a new version the row always changes. Otherwise the WHERE keeps an unchanged row from
        // being rewritten.
        static const QString upsert = QStringLiteral(
            "INSERT INTO notes (id, title, created, locked, archived, trashed, trashed_at, gone_at, "
            "mark, "
            "latest_version, latest_hash, changed_at)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?)\n"
            "ON CONFLICT (id) DO UPDATE SET\n"
            "    title = excluded.title, created = excluded.created, locked = excluded.locked, "
            "archived = excluded.archived,\n"
            "    trashed = excluded.trashed, trashed_at = excluded.trashed_at, gone_at = NULL, "
            "mark = excluded.mark,\n"
            "    latest_version = excluded.latest_version, latest_hash = excluded.latest_hash, "
            "changed_at = excluded.changed_at");
        // IS NOT treats two NULLs as equal and NULL and a number as different, where <> would give
        // NULL for both. A column added here belongs in alreadySaved too, or its change would be
        // passed over before this statement runs.
        static const QString upsertIfChanged =
            upsert +
            QStringLiteral(
                "\n"
                "WHERE notes.title IS NOT excluded.title OR notes.created IS NOT excluded.created\n"
                "    OR notes.locked IS NOT excluded.locked OR notes.archived IS NOT excluded.archived\n"
                "    OR notes.trashed IS NOT excluded.trashed OR notes.trashed_at IS NOT "
                "excluded.trashed_at\n"
                "    OR notes.gone_at IS NOT NULL OR notes.mark IS NOT excluded.mark\n"
                "    OR notes.latest_version IS NOT excluded.latest_version\n"
                "    OR notes.latest_hash IS NOT excluded.latest_hash OR notes.changed_at IS NOT "
                "excluded.changed_at");
        db->run(unchanged ? upsertIfChanged : upsert,
                {SQLValue::text(note.id), SQLValue::text(note.title), SQLValue::real(note.created),
                 SQLValue::integer(note.locked ? 1 : 0), SQLValue::integer(note.archived ? 1 : 0),
                 SQLValue::integer(note.trashed ? 1 : 0), SQLValue::real(note.trashedAt),
                 SQLValue::text(mark), SQLValue::integer(latest), SQLValue::text(hash),
                 SQLValue::real(changedAt)});

        // A note that is locked again ends the entry made by setLockGone.
        if (note.locked)
            db->run(QStringLiteral("DELETE FROM status WHERE key = ?"),
                    {SQLValue::text(lockGonePrefix + note.id)});
        return !unchanged;
    });
}

// True only if save's transaction would change nothing: the row matches, no copy at hand is
// missing from the latest version, and no lock-gone entry waits to be removed. A note without a
// row, or one marked gone, is never already saved.
bool HistoryStore::alreadySaved(const BearNote& note, const QString& mark, const QString& hash,
                                Seconds changedAt, const KeptFiles& kept) const {
    // Compares with IS, as the upsert's WHERE does, so that both agree on what "the same values" means.
    const auto rows = db->rows(
        QStringLiteral(
            "SELECT latest_version, latest_hash IS ? AND title IS ? AND created IS ? AND locked IS ? "
            "AND archived IS ? AND trashed IS ? AND trashed_at IS ? AND gone_at IS NULL AND mark IS ? "
            "AND changed_at IS ? FROM notes WHERE id = ?"),
        {SQLValue::text(hash), SQLValue::text(note.title), SQLValue::real(note.created),
         SQLValue::integer(note.locked ? 1 : 0), SQLValue::integer(note.archived ? 1 : 0),
         SQLValue::integer(note.trashed ? 1 : 0), SQLValue::real(note.trashedAt), SQLValue::text(mark),
         SQLValue::real(changedAt), SQLValue::text(note.id)},
        [](const SQLiteRow& row) {
            return std::pair{row.integer(0), row.integer(1).value_or(0) != 0};
        });
    if (rows.empty() || !rows.front().second)
        return false;
    const std::optional<int64_t> latest = rows.front().first;

    // A file whose copy failed again has nothing to fill in, so it does not force a transaction.
    for (const auto& [file, name] : kept) {
        if (!name)
            continue;
        const auto missing = db->rows(
            QStringLiteral("SELECT 1 FROM version_attachments WHERE version_id = ? AND "
                           "bear_file_id = ? AND file IS NULL"),
            {SQLValue::integer(latest), SQLValue::text(file->id)}, [](const SQLiteRow&) { return true; });
        if (!missing.empty())
            return false;
    }
    if (note.locked) {
        const auto entry =
            db->rows(QStringLiteral("SELECT 1 FROM status WHERE key = ?"),
                     {SQLValue::text(lockGonePrefix + note.id)}, [](const SQLiteRow&) { return true; });
        if (!entry.empty())
            return false;
    }
    return true;
}

// Expects to run inside save's transaction, so that a failure, such as in compressing the text,
// leaves no version without its attachments. The password comes first because the version's row
// holds its ID.
int64_t HistoryStore::addVersion(const BearNote& note, Seconds at, Seconds changedAt,
                                 const NoteDigest& digest, const KeptFiles& kept) {
    std::optional<int64_t> password;
    if (note.locked && note.locked->password)
        password = passwordID(*note.locked->password);
    const std::optional<QString> author = takeAIChange(note.id, at);

    db->run(
        QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, text, locked_data, "
                       "locked_key_id, password_id, device, content_hash, changed_by)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {SQLValue::text(note.id), SQLValue::real(at), SQLValue::real(changedAt), SQLValue::text(note.title),
         SQLValue::blob(!note.text              ? std::nullopt
                        : digest.compressedText ? digest.compressedText
                                                : std::optional(compressText(*note.text))),
         // A locked note is known by its data not being NULL: data that Bear lacks is kept as zero bytes.
         SQLValue::blob(note.locked ? std::optional(note.locked->data.value_or(QByteArray())) : std::nullopt),
         SQLValue::text(note.locked ? note.locked->keyID : std::nullopt), SQLValue::integer(password),
         SQLValue::text(note.device), SQLValue::text(digest.hash), SQLValue::text(author)});
    // Taken before the attachment rows go in, since each of those inserts moves the last row ID.
    const int64_t version = db->lastInsertRowID();

    // Counts from 0 in the order of note.files. A file without a copy still gets its row, with
    // file NULL, which a later save can fill in.
    int64_t position = 0;
    for (const auto& [file, name] : kept) {
        db->run(
            QStringLiteral("INSERT INTO version_attachments (version_id, position, bear_file_id, filename, "
                           "size, file, locked_data, locked_key_id)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {SQLValue::integer(version), SQLValue::integer(position++), SQLValue::text(file->id),
             SQLValue::text(file->filename), SQLValue::integer(file->size), SQLValue::text(name),
             SQLValue::blob(file->lockedData), SQLValue::text(file->lockedKeyID)});
    }
    return version;
}

} // namespace quillby
