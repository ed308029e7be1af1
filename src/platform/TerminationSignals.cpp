/*
 * Turns SIGTERM and SIGINT into an ordinary call on the event loop: the handler writes a byte into
 * a pipe, and a socket notifier on the reading end wakes up, empties the pipe and calls `quit`.
 */
#include "TerminationSignals.h"

#include "PlatformError.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillby {

namespace {

// Written to by the signal handler, which may do nothing else that is not async-signal-safe.
int signalPipe[2] = {-1, -1};

void noteSignal(int) {
    // The handler can interrupt code that is about to read errno, and write may change it.
    const int saved = errno;
    const char byte = 1;
    // When the pipe is full the byte is dropped, which loses nothing: the unread bytes already
    // wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void quitOnTerminationSignals(std::function<void()> quit) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("Making the pipe for signals"));
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char bytes[16];
        // Emptying the pipe folds several waiting signals into one call of `quit`, and stops the
        // notifier from firing again for the same bytes. The loop ends because the pipe is
        // non-blocking: an empty one makes read return -1.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    // The handler is installed last, so that noteSignal finds an open pipe from the first signal
    // on.
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace quillby
