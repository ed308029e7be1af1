#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>
#include <type_traits>

class QTimer;

namespace quillby {

// A serial work queue: one thread with its own event loop, so Qt timers, processes and file watches
// work inside it. Blocks run one at a time, in the order they were queued.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label, QThread::Priority priority = QThread::NormalPriority);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return name; }
    bool isCurrent() const;

    void async(std::function<void()> block);

    // Runs the block on the queue and waits for it. Never call it from the queue itself.
    template <typename Block> auto sync(Block block) -> decltype(block());

    // Runs the block once after `seconds`.
    void after(double seconds, std::function<void()> block);

    // A timer on the queue that runs the block every `seconds`, first after `seconds`. Call on the queue;
    // the timer lives until it is deleted or the queue goes.
    QTimer* every(double seconds, std::function<void()> block);

    // An object living on the queue's thread, to parent timers and notifiers to.
    QObject* context() const { return contextObject; }

private:
    void runBlocking(const std::function<void()>& block);

    QString name;
    QThread* thread;
    QObject* contextObject;
};

template <typename Block> auto SerialQueue::sync(Block block) -> decltype(block()) {
    using Result = decltype(block());
    if constexpr (std::is_void_v<Result>) {
        runBlocking(block);
    } else {
        std::optional<Result> result;
        runBlocking([&] { result.emplace(block()); });
        return std::move(*result);
    }
}

// The main queue: the application's own thread.
struct MainQueue {
    static void async(std::function<void()> block);
};
inline MainQueue mainQueue() {
    return {};
}

} // namespace quillby
