#pragma once

#include <functional>

namespace quillby {

// Runs `quit` on the main thread's event loop when the process gets SIGTERM or SIGINT, so that a program
// stopped by its session or by Ctrl+C ends as its own quit would: its queues joined, nothing cut off.
// Call once, on the main thread, after the application object exists. Throws PlatformError.
void quitOnTerminationSignals(std::function<void()> quit);

} // namespace quillby
