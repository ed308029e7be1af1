/*
 * Hands each line to the installed sink or, when there is none, to syslog at notice level and to
 * standard error.
 */
#include "SystemLog.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace quillby {

namespace {
// Guards the sink.
std::mutex sinkMutex;
SystemLogSink& sink() {
    static SystemLogSink current;
    return current;
}
} // namespace

void setSystemLogSink(SystemLogSink newSink) {
    std::lock_guard guard(sinkMutex);
    sink() = std::move(newSink);
}

void systemLog(const QString& line) {
    {
        std::lock_guard guard(sinkMutex);
        if (sink()) {
            // The sink runs while sinkMutex is held, and that mutex is not recursive: a sink must
            // not log through systemLog or replace itself.
            sink()(line);
            return;
        }
    }
    const QByteArray bytes = line.toUtf8();
    // The fixed "%s" keeps a percent sign in the line from being read as a format.
    syslog(LOG_NOTICE, "%s", bytes.constData());
    std::fprintf(stderr, "%s\n", bytes.constData());
}

void logCouldNot(const QString& what) {
    systemLog(QStringLiteral("Quillby could not ") + what);
}

} // namespace quillby
