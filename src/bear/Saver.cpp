/*
 * Starts and tears down the Saver and carries its results to other threads. start(), poke() and
 * saveNowAndWait() each lead to a fullPass() on the serial queue. A pass ends in publish(), which
 * updates the queue's own `current` and posts the same state to the main thread. The open history
 * is shared separately: store() reuses or reopens it under two locks, and historyFailure() drops
 * it so that the next store() opens it afresh.
 */
#include "Saver.h"

#include "platform/FolderWatch.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"

#include <QThread>
#include <QTimer>
#include <cerrno>

namespace quillby {

namespace {

const QString queueLabel = QStringLiteral("com.quorvath.quillkit.saver");

} // namespace

std::optional<uint64_t> volumeCapacity(const QString& folder) {
    if (const auto bytes = availableCapacity(folder))
        return bytes;
    // A missing figure leaves as an exception, never as nullopt; savePass() catches it and ends
    // the pass as stopped.
    throw PlatformError::fromErrno(errno,
                                   QStringLiteral("The free space for “%1” could not be read").arg(folder));
}

std::shared_ptr<Saver> Saver::make(SaverSetup setup) {
    // A QObject goes on its own thread, whichever thread lets go of it last.
    return std::shared_ptr<Saver>(new Saver(std::move(setup)), [](Saver* saver) {
        if (saver->thread() == QThread::currentThread())
            delete saver;
        else
            saver->deleteLater();
    });
}

Saver::Saver(SaverSetup setup)
    : bear(std::move(setup.bear)), historyFolder(std::move(setup.historyFolder)),
      check(std::move(setup.check)), minimumFreeSpace(setup.minimumFreeSpace), clock(std::move(setup.clock)),
      monotonicClock(std::move(setup.monotonicClock)), capacity(std::move(setup.capacity)),
      queue(queueLabel, QThread::LowPriority) {}

Saver::~Saver() {
    // The timer and the folder watch belong to the queue's thread.
    const auto stopWatching = [this] {
        delete timer;
        timer = nullptr;
        folderWatch.reset();
    };
    // Waiting for the queue on its own thread would deadlock, so there the cleanup runs directly.
    // Elsewhere sync() returns only after it has run, so the captured `this` stays valid.
    if (queue.isCurrent())
        stopWatching();
    else
        queue.sync(stopWatching);
}

void Saver::start() {
    queue.async([self = shared_from_this()] {
        self->fullPass();
        // The timer is made after the first pass, so no tick precedes it. Its weak reference keeps
        // the timer from holding the Saver alive.
        self->timer = self->queue.every(tickInterval, [weak = self->weak_from_this()] {
            if (const auto saver = weak.lock())
                saver->tick();
        });
    });
}

void Saver::poke() {
    queue.async([weak = weak_from_this()] {
        if (const auto saver = weak.lock())
            saver->fullPass();
    });
}

bool Saver::saveNow() {
    Q_ASSERT(queue.isCurrent());
    fullPass();
    return current.is(SavingState::Kind::saving);
}

bool saveNowAndWait(Saver& saver) {
    return saver.queue.sync([&saver] { return saver.saveNow(); });
}

void Saver::publish(const SavingState& state) {
    Q_ASSERT(queue.isCurrent());
    // Times count in the comparison: saving as of 100 and then as of 101 are two states, and both
    // are published.
    if (state == current)
        return;
    current = state;
    // Once for each new stop: a stop repeated pass after pass is not published again.
    if (state.is(SavingState::Kind::stopped))
        logCouldNot(QStringLiteral("save its notes: ") + state.stop->description());
    // Posted in order, so the main thread sees the states in the order they were published.
    mainQueue().async([weak = weak_from_this(), state] {
        if (const auto saver = weak.lock())
            saver->setPublished(state);
    });
}

void Saver::setPublished(const SavingState& state) {
    published = state;
    Q_EMIT stateChanged(published);
}

std::shared_ptr<HistoryStore> Saver::openHistory() {
    std::lock_guard guard(storeLock);
    return openStore;
}

std::shared_ptr<HistoryStore> Saver::store() {
    std::lock_guard openingGuard(opening);
    // openHistory() takes and releases `storeLock` itself, so it must not be called with that lock
    // held.
    if (const auto existing = openHistory(); existing && existing->openedFileID) {
        const auto number = fileAttributes(existing->databasePath()).fileNumber;
        if (number && *number == *existing->openedFileID)
            return existing;
    }
    {
        // `storeLock` is free again while the new store opens, so openHistory() answers null
        // meanwhile instead of waiting. If opening throws, `openStore` stays empty and the next
        // call tries again.
        std::lock_guard guard(storeLock);
        openStore.reset();
    }
    auto fresh = HistoryStore::open(historyFolder);
    std::lock_guard guard(storeLock);
    openStore = fresh;
    return fresh;
}

std::shared_ptr<HistoryStore> Saver::storeOrLog() {
    try {
        return store();
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("open its history: ") + describe(error));
        return nullptr;
    }
}

SavingState Saver::historyFailure(const std::exception& error) {
    {
        std::lock_guard guard(storeLock);
        openStore.reset();
    }
    if (isDiskFull(error))
        return SavingState::stopped(SavingStop::diskFull());
    return SavingState::stopped(SavingStop::historyUnwritable(describe(error)));
}

bool isDiskFull(const std::exception& error) {
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&error))
        return sqlite->isOutOfSpace();
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    if (!platform)
        return false;
    // An SQLite out-of-space error wrapped in a PlatformError counts too, at whatever depth it
    // lies.
    return platform->isOutOfSpace() || (platform->underlying && isDiskFull(*platform->underlying));
}

} // namespace quillby
