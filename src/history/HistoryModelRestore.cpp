#include "HistoryModel.h"

#include <QPointer>

namespace quillby {

void HistoryModel::restore() {
    run(canRestore(), restorer, false);
}

void HistoryModel::putBack() {
    run(canPutBack(), putter, true);
}

void HistoryModel::run(bool allowed, const Callback& callback, bool putBack) {
    if (!allowed || restoring_ || !content_ || !callback)
        return;
    const VersionSummary& version = content_->version;
    begin(Job{
        .callback = callback,
        .versionID = version.id,
        .moment = dayAndTimeLabel(version.changed, clock(), calendar()),
        .undo = false,
        .putBack = putBack,
        .noteID = note_ ? note_->id : version.noteID,
    });
}

void HistoryModel::undo() {
    const auto* restored = notice_ ? notice_->as<RestoreNotice::Restored>() : nullptr;
    if (!restored || restoring_ || !restorer)
        return;
    begin(Job{
        .callback = restorer,
        .versionID = restored->undo,
        .moment = QString(),
        .undo = true,
        .putBack = false,
        .noteID = note_ ? note_->id : QString(),
    });
}

void HistoryModel::begin(Job job) {
    publish(restoring_, true);
    setNotice(std::nullopt);
    QPointer<HistoryModel> model(this);
    work_->async([job = std::move(job), model, queue = work_]() mutable {
        RestoreOutcome outcome = job.callback(job.versionID);
        // The queue is let go on the main thread: when the model is gone, this is its last holder.
        mainQueue().async(
            [job = std::move(job), model, outcome = std::move(outcome), queue = std::move(queue)] {
                if (model)
                    model->finish(outcome, job);
            });
    });
}

void HistoryModel::finish(const RestoreOutcome& outcome, const Job& job) {
    publish(restoring_, false);

    // A note put back under a new id took its history along: show it there. Otherwise stay on the note
    // shown now, which may no longer be the job's.
    const auto* back = outcome.as<RestoreOutcome::PutBackDone>();
    if (back && (!note_ || (back->putBack.noteID != job.noteID && note_->id != back->putBack.noteID))) {
        if (store_)
            open(back->putBack.noteID, store_);
    } else if (note_) {
        load(note_->id);
    }
    const bool onJobNote = note_ && note_->id == job.noteID;

    if (const auto* restored = outcome.as<RestoreOutcome::Restored>()) {
        if (onJobNote)
            setPicked(newestVersionID());
        show(job.undo ? RestoreNotice::undone()
                      : RestoreNotice::restored(job.moment, restored->replaced, restored->notBack));
    } else if (back) {
        if (onJobNote)
            setPicked(newestVersionID());
        show(RestoreNotice::putBack(back->putBack, job.moment));
    } else if (const auto* failed = outcome.as<RestoreOutcome::Failed>()) {
        const QString prefix =
            job.putBack ? QStringLiteral("Not put back.") : QStringLiteral("Not restored.");
        show(RestoreNotice::failed(message(failed->failure, prefix)));
    } else if (outcome.as<RestoreOutcome::AlreadySo>()) {
        show(RestoreNotice::alreadySo());
    } else if (outcome.as<RestoreOutcome::LockedCopyAdded>()) {
        show(RestoreNotice::lockedCopyAdded());
    } else {
        show(RestoreNotice::alreadyInBear());
    }
}

void HistoryModel::show(const RestoreNotice& notice) {
    setNotice(notice);
    const int count = ++noticeCount_;
    // A failure stays until the user acts; any other notice until a newer one or its own timer.
    if (notice.as<RestoreNotice::Failed>())
        return;
    QPointer<HistoryModel> model(this);
    noticeTimer(noticeSeconds, [model, count] {
        if (model && model->noticeCount_ == count)
            model->setNotice(std::nullopt);
    });
}

} // namespace quillby
