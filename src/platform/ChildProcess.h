#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>
#include <vector>

namespace quillby {

// The one way the program runs a child process and waits for it: never through a shell, with a patience
// and caps on what is kept of its output, stopped by its pid when it runs too long or prints too much.
// Every child that runChild started and has not yet reaped is listed, so that the program can end them
// all when it quits.
//
// runChild blocks the thread that calls it, on any thread; the list of running children is guarded by a
// lock of its own, and runningChildren and stopRunningChildren may be called on any thread at any time.

// The most of a child's standard output and standard error that is kept; a child that prints more is
// stopped and its output dropped.
inline constexpr qsizetype childOutputLimit = 64 * 1024 * 1024;
inline constexpr qsizetype childErrorLimit = 1024 * 1024;

// What a child reads on standard input: nothing (the null device), bytes written into a pipe while it
// runs, or a file opened for it.
struct ChildInput {
    enum class Kind { nothing, bytes, file };

    static ChildInput nothing() { return {Kind::nothing, {}, {}}; }
    static ChildInput bytes(QByteArray data) { return {Kind::bytes, std::move(data), {}}; }
    static ChildInput file(QString path) { return {Kind::file, {}, std::move(path)}; }

    Kind kind;
    QByteArray data;
    QString path;
};

// One run of a program.
struct ChildRun {
    QString program;
    QStringList arguments;
    ChildInput input = ChildInput::nothing();
    // The longest wait for the child to end, its start included.
    std::chrono::milliseconds patience;
};

// How a run ended.
struct ChildEnd {
    enum class Kind {
        // It ended by itself with `status`.
        exited,
        // It ended by a signal: it crashed, or it was stopped by stopRunningChildren.
        signalled,
        // It could not be started; `problem` is the system's message.
        notStarted,
        // It did not end within its patience and was stopped.
        outOfTime,
        // It printed past a cap and was stopped; its output is dropped.
        overflowed,
    };

    Kind kind = Kind::notStarted;
    int status = -1;
    // What it printed, both within their caps; empty but for `exited` and `signalled`.
    QByteArray output;
    QByteArray errors;
    QString problem;

    bool succeeded() const { return kind == Kind::exited && status == 0; }
};

// Runs the program and waits for its end, at most its patience. What the child's pipes hold when it exits
// is all it printed: a descendant that keeps them open is not waited for.
ChildEnd runChild(const ChildRun& run);

// The pids of the children runChild is waiting for, on any thread.
std::vector<pid_t> runningChildren();

// Ends every child that runChild is waiting for: the termination signal, then a kill for each that has
// not gone within a tenth of a second. Their runs end as `signalled`. Children started after it returns
// are not touched.
void stopRunningChildren();

} // namespace quillby
