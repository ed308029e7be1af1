#include "SaverTiming.h"

#include "Saver.h"
#include "platform/FileAttributes.h"
#include "platform/FolderWatch.h"

#include <QObject>

namespace quillby {

FileStamp fileStamp(const QString& databasePath) {
    const FileAttributes database = fileAttributes(databasePath);
    return FileStamp{database.modifiedNanoseconds, database.size, database.fileNumber,
                     fileAttributes(databasePath + QStringLiteral("-wal")).modifiedNanoseconds};
}

FileStamp Saver::bearStamp() const {
    return fileStamp(bear.databasePath());
}

void Saver::tick() {
    Q_ASSERT(queue.isCurrent());
    watchBearFolder();
    const double since = monotonicClock() - lastPass;
    const bool busy = current.is(SavingState::Kind::firstSave) || current.is(SavingState::Kind::saving);
    if (since >= (busy ? busyPassLimit : idlePassLimit)) {
        fullPass();
        return;
    }
    const auto history = openHistory();
    if (!history) {
        quickCheck();
        return;
    }
    // A replaced history file gets a pass at once, which opens the new file.
    const auto number =
        history->openedFileID ? fileAttributes(history->databasePath()).fileNumber : std::nullopt;
    if (number && *number == *history->openedFileID)
        quickCheck();
    else
        fullPass();
}

void Saver::watchBearFolder() {
    Q_ASSERT(queue.isCurrent());
    if (folderWatch && !folderWatch->isDead())
        return;
    folderWatch = FolderWatch::open(bear.folder, [weak = weak_from_this()](bool gone) {
        if (const auto saver = weak.lock())
            saver->folderChanged(gone);
    });
}

void Saver::folderChanged(bool gone) {
    Q_ASSERT(queue.isCurrent());
    if (gone && folderWatch) {
        // Called from inside the watch: it goes once its handler has returned. The next tick watches anew.
        folderWatch.release()->deleteLater();
    }
    quickCheck();
    // The stamp has settled by then if this event was the last of a burst.
    queue.after(folderRecheckDelay, [weak = weak_from_this()] {
        if (const auto saver = weak.lock())
            saver->quickCheck();
    });
}

void Saver::quickCheck() {
    Q_ASSERT(queue.isCurrent());
    if (quiet.hasSettled(bearStamp(), lastStamp, monotonicClock()))
        fullPass();
}

void Saver::fullPass() {
    Q_ASSERT(queue.isCurrent());
    const double now = monotonicClock();
    const bool fullCheck = now - lastFullCheck >= fullCheckInterval;
    const FileStamp stamp = bearStamp();
    const SavingState answer = savePass(fullCheck, [weak = weak_from_this()](const SavingState& progress) {
        if (const auto saver = weak.lock())
            saver->publish(progress);
    });
    lastStamp = stamp;
    lastPass = now;
    // A full check that ends otherwise is tried again on every pass.
    if (fullCheck && answer.is(SavingState::Kind::saving))
        lastFullCheck = now;
    publish(answer);
}

} // namespace quillby
