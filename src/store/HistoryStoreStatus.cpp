/*
 * Keeps the small facts that outlast a single save: key and value rows in status, and the gone,
 * locked and mark columns of notes. Facts about one note are stored under a prefix followed by the
 * note's ID, and those that need a time put it before a tab in the value. Reading them back strips
 * the prefix and splits the value again. Public methods take the store's lock themselves or
 * through setStatus, and changes that belong together share a transaction.
 */
#include "HistoryStore.h"
#include "store/SQLiteConnection.h"

namespace quillby {

// Read back by parseTimedStatusValue. The rest may hold tabs of its own, as only the first one
// separates.
QString timedStatusValue(Seconds at, const QString& rest) {
    return secondsText(at) + QLatin1Char('\t') + rest;
}

// For "12\tab" the tab is at 2, so "12" goes to parseSeconds and "ab" is the rest. A value without
// a tab, or with an unreadable time, gives nothing.
std::optional<std::pair<Seconds, QString>> parseTimedStatusValue(const QString& value) {
    const qsizetype tab = value.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return std::nullopt;
    const auto seconds = parseSeconds(value.left(tab));
    if (!seconds)
        return std::nullopt;
    return std::pair{*seconds, value.mid(tab + 1)};
}

void HistoryStore::setStatus(const QString& key, const QString& value) {
    Guard guard(lock);
    db->run(QStringLiteral("INSERT OR REPLACE INTO status (key, value) VALUES (?, ?)"),
            {SQLValue::text(key), SQLValue::text(value)});
}

// A missing key and a NULL value both come back as nothing.
std::optional<QString> HistoryStore::status(const QString& key) const {
    Guard guard(lock);
    const auto values = db->rows(QStringLiteral("SELECT value FROM status WHERE key = ?"),
                                 {SQLValue::text(key)}, [](const SQLiteRow& row) { return row.text(0); });
    return values.empty() ? std::nullopt : values.front();
}

// Notes marked gone are left out, so one that returns has no mark here until it is saved again.
std::map<QString, QString> HistoryStore::savedMarks() const {
    Guard guard(lock);
    const auto rows = db->rows(QStringLiteral("SELECT id, mark FROM notes WHERE gone_at IS NULL"), {},
                               [](const SQLiteRow& row) {
                                   return std::pair{row.textOrEmpty(0), row.textOrEmpty(1)};
                               });
    return {rows.begin(), rows.end()};
}

std::set<QString> HistoryStore::lockedNoteIDs() const {
    Guard guard(lock);
    const auto ids = db->rows(QStringLiteral("SELECT id FROM notes WHERE locked = 1 AND gone_at IS NULL"), {},
                              [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    return {ids.begin(), ids.end()};
}

// Takes no lock itself; its callers hold it. The prefix becomes part of a LIKE pattern, so it must
// contain neither % nor _ to stand for itself.
std::map<QString, QString> HistoryStore::statusEntries(const QString& prefix) const {
    const auto rows = db->rows(QStringLiteral("SELECT key, value FROM status WHERE key LIKE ?"),
                               {SQLValue::text(prefix + QLatin1Char('%'))}, [](const SQLiteRow& row) {
                                   return std::pair{row.textOrEmpty(0), row.textOrEmpty(1)};
                               });
    std::map<QString, QString> entries;
    for (const auto& [key, value] : rows)
        entries[key.mid(prefix.size())] = value;
    return entries;
}

std::map<QString, QString> HistoryStore::lockGoneEntries() const {
    Guard guard(lock);
    return statusEntries(lockGonePrefix);
}

// Both changes are made in one transaction, so the new entry never appears beside the
// readable-since entry it replaces. Saving the note as locked removes it again.
void HistoryStore::setLockGone(const QString& noteID, const QString& signature) {
    Guard guard(lock);
    db->transaction([&] {
        db->run(QStringLiteral("INSERT OR REPLACE INTO status (key, value) VALUES (?, ?)"),
                {SQLValue::text(lockGonePrefix + noteID), SQLValue::text(signature)});
        db->run(QStringLiteral("DELETE FROM status WHERE key = ?"),
                {SQLValue::text(readableSincePrefix + noteID)});
    });
}

std::map<QString, HistoryStore::ReadableSince> HistoryStore::readableSinceEntries() const {
    Guard guard(lock);
    std::map<QString, ReadableSince> entries;
    for (const auto& [id, value] : statusEntries(readableSincePrefix)) {
        // An entry that cannot be parsed is left out rather than failing the whole read. The
        // stored order is time then signature, the reverse of the struct's.
        if (const auto parsed = parseTimedStatusValue(value))
            entries[id] = ReadableSince{parsed->second, parsed->first};
    }
    return entries;
}

// An empty entry removes the stored one.
void HistoryStore::setReadableSince(const QString& noteID, const std::optional<ReadableSince>& entry) {
    if (entry) {
        setStatus(readableSincePrefix + noteID, timedStatusValue(entry->since, entry->signature));
        return;
    }
    Guard guard(lock);
    db->run(QStringLiteral("DELETE FROM status WHERE key = ?"),
            {SQLValue::text(readableSincePrefix + noteID)});
}

// Keeps the first time: a note marked at 100 and again at 200 stays gone since 100. Its row and
// versions remain, and a later save clears the mark of being gone.
void HistoryStore::markGone(const std::vector<QString>& noteIDs, Seconds at) {
    if (noteIDs.empty())
        return;
    Guard guard(lock);
    db->transaction([&] {
        for (const QString& id : noteIDs)
            db->run(QStringLiteral("UPDATE notes SET gone_at = ? WHERE id = ? AND gone_at IS NULL"),
                    {SQLValue::real(at), SQLValue::text(id)});
    });
}

void HistoryStore::renameNote(const QString& oldID, const QString& newID) {
    // Without this check the note would find its own row under the new ID and delete it below.
    if (oldID == newID)
        return;
    Guard guard(lock);
    db->transaction([&] {
        // The versions move in either case, so the history of both IDs ends up under the new one.
        db->run(QStringLiteral("UPDATE versions SET note_id = ? WHERE note_id = ?"),
                {SQLValue::text(newID), SQLValue::text(oldID)});
        const auto existing = db->rows(QStringLiteral("SELECT 1 FROM notes WHERE id = ?"),
                                       {SQLValue::text(newID)}, [](const SQLiteRow&) { return true; });
        // An existing row for the new ID wins and keeps its own latest version and hash. Otherwise
        // the old row is carried over as a present, untrashed note; its emptied mark makes the
        // next save with a non-empty mark write the row.
        if (!existing.empty())
            db->run(QStringLiteral("DELETE FROM notes WHERE id = ?"), {SQLValue::text(oldID)});
        else
            db->run(QStringLiteral(
                        "UPDATE notes SET id = ?, trashed = 0, trashed_at = NULL, gone_at = NULL, mark = '' "
                        "WHERE id = ?"),
                    {SQLValue::text(newID), SQLValue::text(oldID)});
    });
}

// A second expectation for the same note replaces the first. takeAIChange uses it up when the next
// version is added.
void HistoryStore::expectAIChange(const QString& noteID, const QString& name, Seconds at) {
    setStatus(aiChangePrefix + noteID, timedStatusValue(at, name));
}

// Holds the lock across all the reads, so that no other thread's change through this store falls
// between them.
HistoryStore::PassRecords HistoryStore::passRecords() const {
    Guard guard(lock);
    PassRecords records{
        .firstSaveDone = status(firstSaveDoneKey).has_value(),
        .marks = {},
        .lockedIDs = {},
        .lockGone = lockGoneEntries(),
    };
    // The marks and the locked notes in one walk over the notes: what savedMarks and lockedNoteIDs give.
    struct Row {
        QString id;
        QString mark;
        bool locked;
    };
    const auto rows = db->rows(QStringLiteral("SELECT id, mark, locked = 1 FROM notes WHERE gone_at IS NULL"),
                               {}, [](const SQLiteRow& row) {
                                   return Row{row.textOrEmpty(0), row.textOrEmpty(1), row.flag(2)};
                               });
    for (const Row& row : rows) {
        records.marks.emplace(row.id, row.mark);
        if (row.locked)
            records.lockedIDs.insert(row.id);
    }
    return records;
}

// Does nothing if the expectation has already been used up.
void HistoryStore::withdrawAIChange(const QString& noteID) {
    Guard guard(lock);
    db->run(QStringLiteral("DELETE FROM status WHERE key = ?"), {SQLValue::text(aiChangePrefix + noteID)});
}

} // namespace quillby
