#pragma once

#include "bear/BearRecords.h"
#include "platform/Time.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillby {

// One note that the tag choice sends, as caught from Bear's database.
struct CaughtNote {
    // The note's row key in Bear's note table; 0 when the column is null.
    int64_t key = 0;
    // Bear's id of the note, also its id at the cloud service.
    QString id;
    QString title;
    // The SHA-256, in hexDigits, of what the cloud copy shows; it changes whenever that does.
    QString mark;
    // The note's tag titles as Bear stores them, in SQLite's order of the titles.
    QStringList tags;
    // Attachments larger than attachmentCap.
    int64_t tooLarge = 0;
    bool operator==(const CaughtNote&) const = default;
};

// Notes carrying one of these tags, or a tag under one, are never sent.
inline const QStringList neverSyncTags = {QStringLiteral("duplicate")};

// Ten to the eighth bytes: a larger attachment is counted too large and never uploaded.
inline constexpr int64_t attachmentCap = 100'000'000;

// A note read again in full just before it is sent, with the tags it carries at that moment.
struct RereadNote {
    BearNote note;
    // As CaughtNote's tags.
    QStringList tags;
};

// Where cloud sync catches notes and reads them again. Each operation is synchronous, blocks its caller
// and throws SQLiteError; none may run on the main thread. Implementations keep no state between calls, so
// calls may overlap.
class CloudNoteSource {
public:
    virtual ~CloudNoteSource() = default;

    // The notes that the choice sends, newest modification first; none, without a read, for an empty
    // sync list.
    virtual std::vector<CaughtNote> catchNotes(const QStringList& sync, const QStringList& exclude) const = 0;
    // The note of that row key in full with its tags, when it is still in Bear, not trashed and without a
    // lock sign; the note and its tags are read in one read session.
    virtual std::optional<RereadNote> rereadNote(int64_t key) const = 0;
    // The titles of the tags that notes outside the trash carry, each once, ordered without regard to case.
    virtual QStringList readTags() const = 0;
    // The id of a note, trashed or not, that Bear made at or after the time and whose text is exactly the
    // text; none when there is none. Tells whether a note made by a write whose answer was lost is there.
    virtual std::optional<QString> findMade(const QString& text, Seconds since) const = 0;
};

} // namespace quillby
