#pragma once

#include "bear/BearLibrary.h"
#include "cloud/CloudNoteSource.h"

namespace quillby {

// Admits only notes without any sign of a lock.
extern const QString lockClause;
// Every note outside the trash with an id and no lock sign, newest modification first: row key, id,
// title, tag titles joined by line feeds, the mark text, and the count of attachments over the one bound
// parameter, the cap.
extern const QString catchQuery;
// The row key bound, when that note is still readable in full.
extern const QString rereadCheckQuery;
// The tag titles of the note whose row key is bound, joined by line feeds, in the catch's order.
extern const QString rereadTagsQuery;
// The titles of the tags that notes outside the trash carry.
extern const QString tagQuery;
// The id of the first note, trashed or not, whose text is the first parameter and which Bear made at or
// after the second, in Bear's seconds.
extern const QString madeQuery;

// The note source over Bear's database: each call opens a read-only connection of its own, runs one
// read session on it and closes it, on failure too. Holds no lock and no state; callable from any thread
// but the main thread.
class BearNoteSource : public CloudNoteSource {
public:
    explicit BearNoteSource(BearLibrary library) : library(std::move(library)) {}

    std::vector<CaughtNote> catchNotes(const QStringList& sync, const QStringList& exclude) const override;
    std::optional<RereadNote> rereadNote(int64_t key) const override;
    QStringList readTags() const override;
    std::optional<QString> findMade(const QString& text, Seconds since) const override;

    const BearLibrary library;
};

// One row of catchQuery; the mark is taken over the mark text and the tags joined by ",".
CaughtNote readCaughtRow(const SQLiteRow& row);

} // namespace quillby
