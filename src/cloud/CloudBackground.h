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
// The thread on which the sign-in pass is read, kept and forgotten, in the order they were asked for.
// Never deleted, as the pool.
SerialQueue& passQueue();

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

namespace detail {

template <typename Job>
using ValueOf =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Job>>, Nothing, std::invoke_result_t<Job>>;

// The job's result or error.
template <typename Job> Outcome<ValueOf<Job>> outcomeOf(Job& job) {
    Outcome<ValueOf<Job>> outcome;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Job>>) {
            job();
            outcome.value = Nothing{};
        } else {
            outcome.value = job();
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

template <typename Job>
auto resultOf(QFuture<Outcome<ValueOf<Job>>> future) -> QCoro::Task<std::invoke_result_t<Job>> {
    co_await qCoro(future).waitForFinished();
    // Only a queue that is going drops a block unrun.
    if (future.resultCount() == 0)
        throw std::runtime_error("the queue stopped before the work ran");
    if constexpr (std::is_void_v<std::invoke_result_t<Job>>) {
        unwrap(future.result());
    } else {
        co_return unwrap(future.result());
    }
}

} // namespace detail

// Runs the job on the cloud's pool and resumes the awaiting coroutine on its own thread with the job's
// result or error. The job must copy what it needs: it may outlive whoever started it.
template <typename Job> auto inBackground(Job job) -> QCoro::Task<std::invoke_result_t<Job>> {
    auto wrapped = [job = std::move(job)]() mutable { return detail::outcomeOf(job); };
    return detail::resultOf<Job>(QtConcurrent::run(&cloudPool(), std::move(wrapped)));
}

// The same on a serial queue: the job runs after every job handed to that queue before it. The job must
// be copyable.
template <typename Job> auto inTurn(SerialQueue& queue, Job job) -> QCoro::Task<std::invoke_result_t<Job>> {
    auto promise = std::make_shared<QPromise<detail::Outcome<detail::ValueOf<Job>>>>();
    promise->start();
    auto future = promise->future();
    queue.async([job = std::move(job), promise]() mutable {
        promise->addResult(detail::outcomeOf(job));
        promise->finish();
    });
    return detail::resultOf<Job>(std::move(future));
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
