#pragma once

#include "platform/SerialQueue.h"

#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quillby::test {

template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T, typename Start>
QCoro::Task<> driveTask(Start start, std::shared_ptr<TaskOutcome<T>> outcome, QEventLoop* loop) {
    try {
        // The task in a statement of its own: GCC 12 mishandles temporaries inside a co_await.
        auto task = start();
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    mainQueue().async([loop] { loop->quit(); });
}

// Starts the coroutine that `start` makes on the queue, and runs the main thread's events until it ends,
// as the program's main thread would meanwhile. Answers its result or throws its error.
template <typename T, typename Start> T awaitOnQueue(SerialQueue& queue, Start start) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    QEventLoop loop;
    queue.async([start, outcome, &loop] { driveTask<T>(start, outcome, &loop); });
    loop.exec();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

} // namespace quillby::test
