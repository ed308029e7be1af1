/*
 * Points the system log's sink at a mutex-guarded list for the object's lifetime and hands out
 * copies of that list.
 */
#include "support/LogCapture.h"

#include "platform/SystemLog.h"

namespace quillby::test {

LogCapture::LogCapture() {
    setSystemLogSink([this](const QString& line) {
        std::lock_guard guard(mutex);
        captured.append(line);
    });
}

LogCapture::~LogCapture() {
    setSystemLogSink({});
}

QStringList LogCapture::lines() const {
    std::lock_guard guard(mutex);
    return captured;
}

} // namespace quillby::test
