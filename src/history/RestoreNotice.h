#pragma once

#include "bear/RestoreOutcome.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quillby {

// The full sentence of a failure: the prefix ("Not restored.", "Not put back.") and what went wrong.
QString message(const RestoreFailure& failure, const QString& prefix);

// " One attachment could not be put back: a.png." or with the count; empty for no names.
QString attachmentTail(const QStringList& names);

// What the history page's notice bar says after a restore, a put back or an undo: what came of it, and
// the day and time of the version it wrote.
class RestoreNotice {
public:
    enum class Action { restore, putBack, undo };

    // The notice of a finished job on a note; `moment` is kept for the cases that name it.
    static RestoreNotice of(const RestoreOutcome& outcome, Action action, const QString& moment,
                            const QString& noteID);

    // `undo`: the version that Undo restores, into the note `noteID`.
    static RestoreNotice restored(QString moment, int64_t undo, QStringList notBack, QString noteID = {}) {
        RestoreNotice notice(RestoreOutcome::restored(undo, std::move(notBack)), Action::restore,
                             std::move(moment));
        notice.noteID = std::move(noteID);
        return notice;
    }
    static RestoreNotice putBack(PutBack record, QString moment) {
        return RestoreNotice(RestoreOutcome::putBack(std::move(record)), Action::putBack, std::move(moment));
    }
    static RestoreNotice failed(RestoreFailure failure, Action action) {
        return RestoreNotice(RestoreOutcome::failed(std::move(failure)), action, {});
    }
    static RestoreNotice undone() { return RestoreNotice(RestoreOutcome::restored(0, {}), Action::undo, {}); }
    static RestoreNotice alreadySo() {
        return RestoreNotice(RestoreOutcome::alreadySo(), Action::restore, {});
    }
    static RestoreNotice lockedCopyAdded() {
        return RestoreNotice(RestoreOutcome::lockedCopyAdded(), Action::restore, {});
    }
    static RestoreNotice alreadyInBear() {
        return RestoreNotice(RestoreOutcome::alreadyInBear(), Action::putBack, {});
    }

    RestoreOutcome outcome;
    Action action;
    QString moment; // for a restore or put back that was done; empty otherwise
    // The note the restore wrote into, which Undo writes into again; empty for the other notices.
    QString noteID;

    bool isFailure() const { return outcome.is(RestoreOutcome::Kind::failed); }
    // A restore that was done, which the bar offers to undo by restoring `outcome.replaced`.
    bool offersUndo() const {
        return action == Action::restore && outcome.is(RestoreOutcome::Kind::restored);
    }

    // The notice bar's text.
    QString message() const;

    bool operator==(const RestoreNotice&) const = default;

private:
    RestoreNotice(RestoreOutcome outcome, Action action, QString moment)
        : outcome(std::move(outcome)), action(action), moment(std::move(moment)) {}
};

} // namespace quillby
