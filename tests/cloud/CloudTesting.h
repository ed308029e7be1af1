#pragma once

#include "CloudSim.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudRefusal.h"

#include <QEventLoop>
#include <exception>
#include <optional>
#include <ostream>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace quillby {

inline void PrintTo(const CloudRefusal& refusal, std::ostream* out) {
    static const char* const kinds[] = {"said", "unreachable", "signInAgain", "full"};
    *out << kinds[int(refusal.kind)];
    if (refusal.kind == CloudRefusal::Kind::said)
        *out << "(\"" << refusal.text.toStdString() << "\")";
}

} // namespace quillby

namespace quillby::test {

// Runs a task to its end in an event loop of its own and answers its result, rethrowing its failure.
template <typename T> T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    using Kept = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    Kept result{};
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// What a request ends with: its refusal, or none when it succeeds.
using Outcome = std::optional<CloudRefusal>;
inline const Outcome success = std::nullopt;

// The refusal a task ends with; none when it succeeds.
template <typename T> Outcome refusalOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const CloudRefusal& refusal) {
        return refusal;
    }
    return std::nullopt;
}

// A client of the service with time-outs short enough for tests, yet long enough for a busy machine.
inline CloudSetup quickSetup(const QString& base, std::chrono::milliseconds idle = std::chrono::seconds(10)) {
    CloudSetup setup;
    setup.base = QUrl(base);
    setup.idleTimeout = idle;
    setup.uploadIdleTimeout = idle * 4;
    return setup;
}

inline const QString testEmail = QStringLiteral("ada@example.com");

} // namespace quillby::test
