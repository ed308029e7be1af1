#include "Restorer.h"

#include "platform/Files.h"

namespace quillby {

namespace {

RestoreFailure failureOf(const BearRefusal& refusal) {
    switch (refusal.kind) {
    case BearRefusal::Kind::said:
        return RestoreFailure::bearSaid(refusal.text);
    case BearRefusal::Kind::bearMissing:
        return RestoreFailure::of(RestoreFailure::Kind::bearMissing);
    case BearRefusal::Kind::noAnswer:
        return RestoreFailure::of(RestoreFailure::Kind::noAnswer);
    case BearRefusal::Kind::noteGone:
        return RestoreFailure::of(RestoreFailure::Kind::noteGone);
    case BearRefusal::Kind::noteLocked:
        return RestoreFailure::of(RestoreFailure::Kind::noteLocked);
    }
    // Reached only if the kind holds a value outside the named ones, since each case above
    // returns.
    return RestoreFailure::bearSaid(refusal.text);
}

// The newest saved version of the note when the history is level with Bear: it holds exactly Bear's text.
std::optional<int64_t> levelVersion(const HistoryStore& store, const QString& noteID,
                                    const QString& bearText) {
    // The first entry is taken as the newest, so this relies on versionsOfNote listing the newest
    // version first.
    const std::vector<VersionSummary> versions = store.versionsOfNote(noteID);
    if (versions.empty())
        return std::nullopt;
    const auto newest = store.versionContent(versions.front().id);
    // A version without text, or one that cannot be found, never counts as level.
    if (!newest || !newest->text || !sameText(*newest->text, bearText))
        return std::nullopt;
    return versions.front().id;
}

} // namespace

// Equal up to Unicode composition: a single U+00E9 and an e followed by U+0301 both decompose to
// the latter pair. Case and whitespace still count. Comparing directly first spares identical
// texts the normalization.
bool sameText(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

RestoreFailure restoreFailure(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const BearRefusal*>(&error))
        return failureOf(*refusal);
    return RestoreFailure::historyUnreadable(describe(error));
}

RestoreOutcome Restorer::restore(int64_t versionID) const {
    try {
        const auto content = store->versionContent(versionID);
        if (!content)
            return RestoreOutcome::failed(RestoreFailure::historyUnreadable(missingVersionText));
        if (content->locked) {
            // Checked before the import, so Bear is never handed a bundle without encrypted
            // content.
            if (!content->locked->hasContent())
                return RestoreOutcome::failed(RestoreFailure::Kind::lockedCopyEmpty);
            // A locked note cannot be written over; Bear gets the copy as a new note beside it.
            if (importLockedCopy(*content, *content->locked).empty())
                return RestoreOutcome::failed(RestoreFailure::Kind::lockedCopyNotSeen);
            // The copy is already in Bear, so a false answer from this save does not change the
            // outcome.
            saveNow();
            return RestoreOutcome::lockedCopyAdded();
        }
        return restoreInPlace(*content, content->text.value_or(QString()));
    } catch (const std::exception& error) {
        return RestoreOutcome::failed(restoreFailure(error));
    }
}

RestoreOutcome Restorer::restoreInPlace(const VersionContent& content, const QString& text) const {
    const QString& id = content.version.noteID;
    if (!saveNow())
        return RestoreOutcome::failed(RestoreFailure::Kind::notSaved);
    // One retry, shared by a history that is not level and a note that changed while it was written.
    bool retryLeft = true;
    const auto retry = [&] {
        if (!retryLeft)
            return false;
        retryLeft = false;
        return saveNow();
    };
    for (;;) {
        const BearText current = bear->read(id);
        const auto replaced = levelVersion(*store, id, current.content);
        if (!replaced) {
            // Nothing is written before the history holds what Bear has now.
            if (retry())
                continue;
            return RestoreOutcome::failed(RestoreFailure::Kind::notSaved);
        }
        if (sameText(current.content, text) && missingAttachments(content, id).empty())
            return RestoreOutcome::alreadySo();
        try {
            bear->overwrite(id, current.hash, text);
        } catch (const BearRefusal& refusal) {
            if (refusal.kind != BearRefusal::Kind::said)
                throw;
            // A refused write is Bear's word only when the note did not change meanwhile.
            const BearText after = bear->read(id);
            if (sameText(after.hash, current.hash))
                return RestoreOutcome::failed(RestoreFailure::bearSaid(refusal.text));
            // Bear holds the version where it held another text: the write landed, only its answer was
            // lost (the tool printed more than is kept, say). It is a restore like any other.
            const bool landed = !sameText(current.content, text) && sameText(after.content, text);
            if (!landed) {
                if (!retryLeft)
                    return RestoreOutcome::failed(RestoreFailure::Kind::changing);
                if (retry())
                    continue;
                return RestoreOutcome::failed(RestoreFailure::Kind::notSaved);
            }
        }
        const QStringList notBack = readdAttachments(content, id, text);
        try {
            if (!sameText(bear->read(id).content, text))
                return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
        } catch (const std::exception&) {
            return RestoreOutcome::failed(RestoreFailure::Kind::notConfirmed);
        }
        saveNow();
        return RestoreOutcome::restored(*replaced, notBack);
    }
}

// Compares names only: a file in Bear with the same name counts as present, whatever it contains.
std::vector<SavedAttachment> Restorer::missingAttachments(const VersionContent& content,
                                                          const QString& noteID) const {
    const QStringList inBear = bear->attachmentNames(noteID);
    std::vector<SavedAttachment> missing;
    for (const SavedAttachment& attachment : content.attachments) {
        const bool listed = std::any_of(inBear.begin(), inBear.end(), [&](const QString& name) {
            return sameText(name, attachment.filename);
        });
        if (!listed)
            missing.push_back(attachment);
    }
    return missing;
}

QStringList Restorer::readdAttachments(const VersionContent& content, const QString& noteID,
                                       const QString& text) const {
    if (content.attachments.empty())
        return {};
    std::vector<SavedAttachment> missing;
    try {
        missing = missingAttachments(content, noteID);
    } catch (const std::exception&) {
        QStringList all;
        for (const SavedAttachment& attachment : content.attachments)
            all.append(attachment.filename);
        return all;
    }
    QStringList notBack;
    bool added = false;
    for (const SavedAttachment& attachment : missing) {
        if (!attachment.file || !fileExists(*attachment.file)) {
            notBack.append(attachment.filename);
            continue;
        }
        try {
            bear->addAttachment(noteID, attachment.filename, *attachment.file);
            added = true;
        } catch (const std::exception&) {
            notBack.append(attachment.filename);
        }
    }
    if (added) {
        // Bear puts a reference to each added file into the text; the version's own text decides.
        try {
            bear->overwrite(noteID, bear->read(noteID).hash, text);
        } catch (const std::exception&) {
        }
    }
    return notBack;
}

} // namespace quillby
