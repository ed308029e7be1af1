/*
 * Turns the outcome of a restore, put back or undo into the sentence shown to the user.
 * RestoreNotice::of first picks the notice for an outcome and keeps what its text will need;
 * RestoreNotice::message builds the text later, from those kept fields alone. Failure wording and
 * the list of attachments left out come from free functions, which a put back shares with a
 * restore. The pieces are joined without separators, so each carries its own spaces and full
 * stops.
 */
#include "RestoreNotice.h"

#include <QLocale>

namespace quillby {

namespace {

// Most sentences start with a space because they follow a prefix such as "Not restored."; the two
// that end in a colon wait for the failure's own text.
QString failureSentence(RestoreFailure::Kind kind) {
    using Kind = RestoreFailure::Kind;
    switch (kind) {
    case Kind::bearSaid:
        return QStringLiteral(" Bear said: ");
    case Kind::historyUnreadable:
        return QStringLiteral(" The history could not be read: ");
    case Kind::bearMissing:
        return QStringLiteral(" Bear is not on this computer.");
    case Kind::noAnswer:
        return QStringLiteral(" Bear did not answer.");
    case Kind::noteGone:
        return QStringLiteral(" This note is no longer in Bear.");
    case Kind::noteLocked:
        return QStringLiteral(" This note is locked in Bear now, and a locked note cannot be written over.");
    case Kind::changing:
        return QStringLiteral(" The note is being changed in Bear right now. Try again in a moment.");
    case Kind::notSaved:
        return QStringLiteral(" The note as it is now could not be saved first, so nothing was changed.");
    case Kind::notConfirmed:
        return QStringLiteral(
            "Bear took the change, but the note could not be read back. Look at it in Bear.");
    case Kind::lockedCopyNotSeen:
        return QStringLiteral(" Bear did not add the locked copy.");
    case Kind::lockedCopyEmpty:
        return QStringLiteral(
            " This locked version holds none of the note’s encrypted content, so Bear was given "
            "nothing.");
    }
    // A kind outside the switch adds nothing, which leaves message with the prefix alone.
    return {};
}

// The first case that applies decides the sentence, so a new note is reported as such before the
// other fields are looked at. Only the first and last sentences name the moment.
QString putBackText(const PutBack& back, const QString& moment) {
    if (back.asNewNote)
        return QStringLiteral("Put back in Bear as a new ") +
               (back.locked ? QStringLiteral("locked ") : QString()) + QStringLiteral("note, as it was ") +
               moment + QStringLiteral(". Its saved versions stay with it.");
    if (back.versionProblem)
        return QStringLiteral("Put back in Bear as it was when trashed. This version did not go in: ") +
               message(*back.versionProblem, QStringLiteral("Not restored."));
    if (back.lockedCopyBeside)
        return QStringLiteral(
            "Put back in Bear, out of the trash. A locked copy of this version was added next to it.");
    return QStringLiteral("Put back in Bear, as it was ") + moment + QLatin1Char('.');
}

} // namespace

QString message(const RestoreFailure& failure, const QString& prefix) {
    using Kind = RestoreFailure::Kind;
    const QString sentence = failureSentence(failure.kind);
    switch (failure.kind) {
    // The change may have gone in, so a prefix saying "Not restored." could be untrue. This
    // sentence stands alone and therefore has no leading space.
    case Kind::notConfirmed:
        return sentence;
    case Kind::bearSaid:
    case Kind::historyUnreadable:
        return prefix + sentence + failure.text;
    default:
        return prefix + sentence;
    }
}

QString attachmentTail(const QStringList& names) {
    if (names.isEmpty())
        return {};
    // One name gives the word, more give digits in the default locale's format: a.png and b.png
    // become " 2 attachments could not be put back: a.png, b.png."
    const QString count = names.size() == 1
                              ? QStringLiteral("One attachment")
                              : QLocale().toString(qlonglong(names.size())) + QStringLiteral(" attachments");
    return QLatin1Char(' ') + count + QStringLiteral(" could not be put back: ") +
           names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

RestoreNotice RestoreNotice::of(const RestoreOutcome& outcome, Action action, const QString& moment,
                                const QString& noteID) {
    using Kind = RestoreOutcome::Kind;
    switch (outcome.kind) {
    case Kind::restored:
        // An undo keeps no replaced version, and its action makes offersUndo false, so the bar
        // doesn't offer to undo an undo.
        return action == Action::undo ? undone()
                                      : restored(moment, outcome.replaced, outcome.notBack, noteID);
    case Kind::putBack:
        return putBack(outcome.back, moment);
    case Kind::failed:
        return failed(outcome.failure, action);
    case Kind::alreadySo:
        return alreadySo();
    case Kind::lockedCopyAdded:
        return lockedCopyAdded();
    case Kind::alreadyInBear:
        return alreadyInBear();
    }
    return alreadySo();
}

QString RestoreNotice::message() const {
    using Kind = RestoreOutcome::Kind;
    switch (outcome.kind) {
    case Kind::restored:
        if (action == Action::undo)
            return QStringLiteral("Undone. The note is as it was before the restore.");
        return QStringLiteral("Restored to ") + moment + QLatin1Char('.') + attachmentTail(outcome.notBack);
    case Kind::putBack:
        return putBackText(outcome.back, moment) + attachmentTail(outcome.back.notBack);
    case Kind::failed:
        // The qualifier is needed: inside the class, the member message hides the free function. A
        // failed undo also reads "Not restored."
        return quillby::message(outcome.failure, action == Action::putBack ? QStringLiteral("Not put back.")
                                                                           : QStringLiteral("Not restored."));
    case Kind::alreadySo:
        return QStringLiteral("Bear already has this version.");
    case Kind::lockedCopyAdded:
        return QStringLiteral("A locked copy of this version was added to Bear, next to the note.");
    case Kind::alreadyInBear:
        // Leaves the switch for the last return, which also answers for a kind not listed.
        break;
    }
    return QStringLiteral("This note is already back among your Bear notes.");
}

} // namespace quillby
