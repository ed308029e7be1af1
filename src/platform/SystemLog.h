#pragma once

#include <QString>
#include <functional>

namespace quillby {

// Any thread: a lock inside guards the test sink.

// Writes one line to the system log and to standard error: "Quillby could not " + what.
// `what` is the rest of the sentence, for instance "open its history: " + the error's description.
void logCouldNot(const QString& what);

// Writes one complete line to the system log and to standard error.
void systemLog(const QString& line);

// Tests capture the lines instead; an empty function restores normal logging.
using SystemLogSink = std::function<void(const QString& line)>;
void setSystemLogSink(SystemLogSink sink);

} // namespace quillby
