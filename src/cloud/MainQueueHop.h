#pragma once

#include "platform/SerialQueue.h"

#include <QFuture>
#include <QPromise>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace quillby {

// Runs the block on the main queue and resumes the awaiting coroutine on its own thread, whose event loop
// must run meanwhile. When the main queue drops the block unrun (the application is going), the answer is
// the result type's default: no, for a question.
template <typename Block> auto onMainQueue(Block block) -> QCoro::Task<std::invoke_result_t<Block>> {
    using Result = std::invoke_result_t<Block>;
    using Answer = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
    // Only the posted block holds the promise: dropped unrun, it takes the promise along, which finishes
    // the future as cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    auto answer = std::make_shared<Answer>();
    promise->start();
    const QFuture<void> done = promise->future();
    mainQueue().async([promise = std::move(promise), answer, block = std::move(block)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            block();
        } else {
            *answer = block();
        }
        promise->finish();
    });
    // Made in a statement of its own: GCC 12 mishandles temporaries inside a co_await's full-expression.
    QCoro::Task<> finished = qCoro(done).waitForFinished();
    co_await std::move(finished);
    if constexpr (!std::is_void_v<Result>)
        co_return answer->value_or(Result{});
}

} // namespace quillby
