#pragma once

#include "bear/BearAccess.h"
#include "bear/BearLibrary.h"
#include "bear/SaverTiming.h"
#include "bear/SavingState.h"
#include "platform/FileAttributes.h"
#include "platform/SerialQueue.h"
#include "platform/Time.h"
#include "store/HistoryStore.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTimer;

namespace quillby {

class FolderWatch;

// Free bytes on the volume that holds a folder. Throws PlatformError when the system cannot say.
std::optional<uint64_t> volumeCapacity(const QString& folder);

// What a Saver is built with; the defaults are the program's own.
struct SaverSetup {
    BearLibrary bear;
    QString historyFolder = HistoryStore::defaultFolder();
    std::function<BearAccess()> check = [] { return checkBearAccess(); };
    int64_t minimumFreeSpace = 209'715'200;
    // Wall-clock time: the lock follow-up and the times stored in the history.
    std::function<Seconds()> clock = currentTime;
    // Seconds on a clock that never jumps: every interval of the timing.
    std::function<double()> monotonicClock = monotonicSeconds;
    // Free bytes for the history; absent when the system gives no figure, throws when it cannot be asked.
    std::function<std::optional<uint64_t>(const QString& folder)> capacity = volumeCapacity;
};

// The program's main loop: keeps the history level with Bear. Lives on the main thread, where it
// publishes its state; does all its own work on its serial queue. Always held by a shared_ptr (make).
//
// Threads: `published` belongs to the main thread; the pass state (`timer` … `signatures`) belongs to
// `queue` and is touched only by the queue-only methods, which assert it; `storeLock` guards `openStore`,
// which any thread may ask for.
class Saver : public QObject, public std::enable_shared_from_this<Saver> {
    Q_OBJECT
public:
    static constexpr size_t batchSize = 50;
    // A lock that went away counts as gone for good once the same signature was seen this long.
    static constexpr Seconds lockGoneDelay = 600.0;
    static constexpr double busyPassLimit = 60.0;
    static constexpr double idlePassLimit = 3.0;
    static constexpr double fullCheckInterval = 3600.0;
    static constexpr double tickInterval = 1.0;
    static constexpr double folderRecheckDelay = QuietGap<FileStamp>::settleSeconds + 0.05;

    using Progress = std::function<void(const SavingState&)>;

    static std::shared_ptr<Saver> make(SaverSetup setup = {});
    ~Saver() override;

    // The state the windows observe; read and changed on the main thread only.
    const SavingState& state() const { return published; }

    // Runs the first pass and then the one-second tick. Call once.
    void start();
    // Asks for a pass soon; any thread.
    void poke();
    // One more full pass; true when it ends in `saving`. Runs on `queue` only (see saveNowAndWait).
    bool saveNow();

    // The open history, opened afresh when none is open or its file was replaced; throws the error of
    // opening it. Any thread.
    std::shared_ptr<HistoryStore> store();
    // The same, or nothing after logging why. Any thread.
    std::shared_ptr<HistoryStore> storeOrLog();
    // The history open now, if any; never opens one. Any thread.
    std::shared_ptr<HistoryStore> openHistory();

    const BearLibrary bear;
    const QString historyFolder;
    const std::function<BearAccess()> check;
    const int64_t minimumFreeSpace;
    const std::function<Seconds()> clock;
    const std::function<double()> monotonicClock;
    const std::function<std::optional<uint64_t>(const QString&)> capacity;
    // Where all the Saver's own work runs; callers post to it (see saveNowAndWait).
    SerialQueue queue;

Q_SIGNALS:
    void stateChanged(const quillby::SavingState& state);

private:
    friend class SaverTestPeer;

    explicit Saver(SaverSetup setup);
    void setPublished(const SavingState& state);
    FileStamp bearStamp() const;

    // The Saver's own work, on `queue` only.
    void tick();
    void watchBearFolder();
    void folderChanged(bool gone);
    void quickCheck();
    void fullPass();
    void publish(const SavingState& state);
    // One save pass; never throws, every failure becomes a state. On `queue`, or on the only thread of a
    // forked child.
    SavingState savePass(bool fullCheck, const Progress& progress);
    // Records how long unlocked notes have shown the same lock signature; true when one was confirmed.
    bool settleLockGone(const std::vector<HeldNote>& held, HistoryStore& store);
    // Drops the open history and says why the pass stopped. Any thread.
    SavingState historyFailure(const std::exception& error);

    // Belong to `queue`.
    QTimer* timer = nullptr;
    std::unique_ptr<FolderWatch> folderWatch;
    std::optional<FileStamp> lastStamp;
    QuietGap<FileStamp> quiet;
    double lastPass = distantPast;
    double lastFullCheck = distantPast;
    SavingState current = SavingState::checking();
    // Bear's signature rows of the latest pass, kept for their digests.
    SignatureCache signatures;

    // Belongs to the main thread.
    SavingState published = SavingState::checking();
    // `opening` makes the check-and-open of store() one step; `storeLock` guards `openStore` and is only
    // ever taken inside `opening` or alone.
    std::mutex opening;
    std::mutex storeLock;
    std::shared_ptr<HistoryStore> openStore;
};

// Runs a full pass on the Saver's queue and waits for it: true when it ended in `saving`. Never call it
// on that queue.
bool saveNowAndWait(Saver& saver);

// Whether a history error means the disk is full, looking through underlying errors.
bool isDiskFull(const std::exception& error);

} // namespace quillby
