#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace quillby::test {

// Runs the main event loop until the condition holds or the time, five seconds unless told, has passed.
// Returns whether the condition holds, for the test to assert.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace quillby::test
