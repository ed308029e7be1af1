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
        .action = putBack ? RestoreNotice::Action::putBack : RestoreNotice::Action::restore,
        .noteID = note_ ? note_->id : version.noteID,
    });
}

void HistoryModel::undo() {
    if (!notice_ || !notice_->offersUndo() || restoring_ || !restorer)
        return;
    begin(Job{
        .callback = restorer,
        .versionID = notice_->outcome.replaced,
        .moment = QString(),
        .action = RestoreNotice::Action::undo,
        // The note restored, which need not be the one shown now.
        .noteID = notice_->noteID,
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
    const bool back = outcome.is(RestoreOutcome::Kind::putBack);
    const QString& backID = outcome.back.noteID;
    if (back && (!note_ || (backID != job.noteID && note_->id != backID))) {
        if (store_)
            open(backID, store_);
    } else if (note_) {
        load(note_->id);
    }
    const bool onJobNote = note_ && note_->id == job.noteID;

    if ((back || outcome.is(RestoreOutcome::Kind::restored)) && onJobNote)
        setPicked(newestVersionID());
    show(RestoreNotice::of(outcome, job.action, job.moment, job.noteID));
}

void HistoryModel::show(const RestoreNotice& notice) {
    setNotice(notice);
    const int count = ++noticeCount_;
    // A failure stays until the user acts; any other notice until a newer one or its own timer.
    if (notice.isFailure())
        return;
    QPointer<HistoryModel> model(this);
    noticeTimer(noticeSeconds, [model, count] {
        if (model && model->noticeCount_ == count)
            model->setNotice(std::nullopt);
    });
}

} // namespace quillby
