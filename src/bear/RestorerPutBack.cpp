/*
 * Chooses the way back for a note by where Bear has it now. A trashed note is untrashed and, if an
 * older version was picked, restored into; a note that Bear reports gone becomes a new note or a
 * locked import; a note still in place is left as it is. The steps may throw, and putBack turns
 * their errors into failure outcomes. A new note takes over the old id's history only once its
 * text, or a single matching import, has been seen in Bear.
 */
#include "Restorer.h"

namespace quillby {

namespace {

// Bear's text of the note, or nothing when it cannot be read.
std::optional<BearText> readOrNothing(BearWriting& bear, const QString& noteID) {
    // Swallowing the error lets putBackAsNewNote answer notConfirmed itself, instead of ending in
    // putBack's outer catch.
    try {
        return bear.read(noteID);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

RestoreOutcome Restorer::putBack(int64_t versionID) const {
    try {
        const auto content = store->versionContent(versionID);
        if (!content)
            return RestoreOutcome::failed(RestoreFailure::historyUnreadable(missingVersionText));
        std::optional<NoteLocation> place;
        try {
            place = bear->location(content->version.noteID);
        } catch (const BearRefusal& refusal) {
            // Only here does a missing note choose the way back rather than fail it.
            if (refusal.kind != BearRefusal::Kind::noteGone)
                throw;
        }
        if (!place)
            return putBackAsNewNote(*content);
        if (*place == NoteLocation::trash)
            return untrashAndRestore(*content);
        // The result is ignored: the note is in Bear whether or not this pass succeeds.
        saveNow();
        return RestoreOutcome::alreadyInBear();
    } catch (const std::exception& error) {
        return RestoreOutcome::failed(restoreFailure(error));
    }
}

RestoreOutcome Restorer::untrashAndRestore(const VersionContent& content) const {
    const QString& id = content.version.noteID;
    // The history must be level with Bear before the note is touched; a failed pass stops here
    // with the note still in the trash.
    if (!saveNow())
        return RestoreOutcome::failed(RestoreFailure::Kind::notSaved);
    bear->untrash(id);
    if (bear->location(id) != NoteLocation::notes)
        return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
    saveNow();
    PutBack record;
    record.noteID = id;
    record.locked = content.locked.has_value();
    // Read after the second pass, so a version which that pass saved counts too. With ids 9, 7, 4,
    // newest first, choosing 9 needs no restore, while choosing 7 goes through restore(7).
    const std::vector<VersionSummary> versions = store->versionsOfNote(id);
    // The note came out of the trash with its newest saved content; an older choice is restored into it.
    if (!versions.empty() && versions.front().id != content.version.id) {
        // A failed restore does not undo the put back: the note is already out of the trash, so
        // the outcome stays putBack and carries the problem in its record.
        const RestoreOutcome outcome = restore(content.version.id);
        if (outcome.is(RestoreOutcome::Kind::restored))
            record.notBack = outcome.notBack;
        else if (outcome.is(RestoreOutcome::Kind::failed))
            record.versionProblem = outcome.failure;
        else if (outcome.is(RestoreOutcome::Kind::lockedCopyAdded))
            record.lockedCopyBeside = true;
    }
    return RestoreOutcome::putBack(record);
}

RestoreOutcome Restorer::putBackAsNewNote(const VersionContent& content) const {
    PutBack record;
    record.asNewNote = true;
    record.locked = content.locked.has_value();
    if (content.locked) {
        if (!content.locked->hasContent())
            return RestoreOutcome::failed(RestoreFailure::Kind::lockedCopyEmpty);
        const std::set<QString> appeared = importLockedCopy(content, *content.locked);
        if (appeared.empty())
            return RestoreOutcome::failed(RestoreFailure::Kind::lockedCopyNotSeen);
        // Another note that appeared meanwhile leaves no way to tell which one is the copy.
        if (appeared.size() > 1)
            return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
        record.noteID = *appeared.begin();
    } else {
        const QString text = content.text.value_or(QString());
        record.noteID = bear->create(text);
        // Comes before the read-back, so the comparison below also sees what adding attachments
        // did to the text.
        record.notBack = readdAttachments(content, record.noteID, text);
        auto read = readOrNothing(*bear, record.noteID);
        if (!read)
            return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
        if (!sameText(read->content, text)) {
            // One attempt at repair, tied to the hash just read. Its error is dropped because the
            // second read alone decides the outcome.
            try {
                bear->overwrite(record.noteID, read->hash, text);
            } catch (const std::exception&) {
            }
            read = readOrNothing(*bear, record.noteID);
            if (!read || !sameText(read->content, text))
                return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
        }
    }
    // Only a confirmed new note takes over the history.
    store->renameNote(content.version.noteID, record.noteID);
    saveNow();
    return RestoreOutcome::putBack(record);
}

} // namespace quillby
