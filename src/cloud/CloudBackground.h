#pragma once

#include "platform/SerialQueue.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>

namespace quillby {

// The threads of cloud sync's background jobs, apart from the global pool: a job may block for a whole
// save pass or a slow run of Bear's tool. Never deleted, so that quitting waits for none of them.
QThreadPool& cloudPool();
// The thread with an event loop on which the send pass runs. Never deleted, as the pool.
SerialQueue& sendQueue();

namespace detail {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};
struct Nothing {};

template <typename T> T unwrap(Outcome<T> outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

template <typename T, typename Start>
QCoro::Task<> drive(Start start, std::shared_ptr<QPromise<Outcome<T>>> promise) {
    Outcome<T> outcome;
    try {
        outcome.value = co_await start();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
}

} // namespace detail

// Runs the job on the cloud's pool and resumes the awaiting coroutine on its own thread with the job's
// result or error. The job must copy what it needs: it may outlive whoever started it.
template <typename Job> auto inBackground(Job job) -> QCoro::Task<std::invoke_result_t<Job>> {
    using Result = std::invoke_result_t<Job>;
    using Value = std::conditional_t<std::is_void_v<Result>, detail::Nothing, Result>;
    auto wrapped = [job = std::move(job)]() mutable {
        detail::Outcome<Value> outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                job();
                outcome.value = detail::Nothing{};
            } else {
                outcome.value = job();
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    QFuture<detail::Outcome<Value>> future = QtConcurrent::run(&cloudPool(), std::move(wrapped));
    co_await qCoro(future).waitForFinished();
    if constexpr (std::is_void_v<Result>) {
        detail::unwrap(future.result());
    } else {
        co_return detail::unwrap(future.result());
    }
}

// Starts the coroutine that `start` makes on the queue, where it runs wholly, and resumes the awaiting
// coroutine on its own thread with its result or error. `start` is kept until the coroutine ends, so it
// may hold what the coroutine uses.
template <typename T, typename Start> QCoro::Task<T> runOnQueue(SerialQueue& queue, Start start) {
    auto promise = std::make_shared<QPromise<detail::Outcome<T>>>();
    promise->start();
    QFuture<detail::Outcome<T>> future = promise->future();
    queue.async(
        [start = std::move(start), promise]() mutable { detail::drive<T>(std::move(start), promise); });
    co_await qCoro(future).waitForFinished();
    // Only a queue that is going drops the block unrun.
    if (future.resultCount() == 0)
        throw std::runtime_error("the queue stopped before the work ran");
    co_return detail::unwrap(future.result());
}

} // namespace quillby
