#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <unistd.h>

// This glibc's header declares its functions without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace quillby {

namespace {

// How often, in milliseconds, a running child's output is taken and measured.
constexpr qint64 listenSlice = 10;
// How long a child has to go after the termination signal before it is killed.
constexpr qint64 terminationGrace = 100;

// A child as the list knows it. The pid descriptor names that very process even after it ended, so a
// signal never reaches another process that was given the same pid; the plain pid is only the fallback
// of a kernel without pid descriptors.
struct Running {
    pid_t pid;
    int pidfd;
};

std::mutex runningLock;
// Guarded by runningLock. A descriptor here is closed only after its entry left the list.
std::vector<Running> running;

void sendSignal(const Running& child, int signal) {
    if (child.pidfd >= 0)
        ::pidfd_send_signal(child.pidfd, signal, nullptr, 0);
    else
        ::kill(child.pid, signal);
}

// Waits until every child has ended or the grace is over; answers those still running. A child without a
// pid descriptor cannot be watched (poll skips a negative descriptor) and counts as running to the end.
std::vector<Running> stillRunningAfterGrace(const std::vector<Running>& children) {
    std::vector<pollfd> ends;
    for (const Running& child : children)
        ends.push_back({child.pidfd, POLLIN, 0});
    const auto watched = [&] {
        return std::any_of(ends.begin(), ends.end(), [](const pollfd& end) { return end.fd >= 0; });
    };
    const bool blind =
        std::any_of(children.begin(), children.end(), [](const Running& c) { return c.pidfd < 0; });
    const QDeadlineTimer grace(terminationGrace);
    while ((blind || watched()) && !grace.hasExpired()) {
        if (::poll(ends.data(), ends.size(), int(std::max<qint64>(grace.remainingTime(), 0))) < 0 &&
            errno != EINTR)
            break;
        for (pollfd& end : ends)
            if (end.revents != 0)
                end.fd = -1;
    }
    std::vector<Running> left;
    for (std::size_t index = 0; index < children.size(); ++index)
        if (children[index].pidfd < 0 || ends[index].fd >= 0)
            left.push_back(children[index]);
    return left;
}

void stop(const std::vector<Running>& children) {
    for (const Running& child : children)
        sendSignal(child, SIGTERM);
    for (const Running& child : stillRunningAfterGrace(children))
        sendSignal(child, SIGKILL);
}

// Lists a started child for the length of its run.
class Listing {
public:
    explicit Listing(pid_t pid) : child{pid, ::pidfd_open(pid, 0)} {
        const std::lock_guard guard(runningLock);
        running.push_back(child);
    }
    ~Listing() {
        {
            const std::lock_guard guard(runningLock);
            std::erase_if(running, [this](const Running& other) { return other.pid == child.pid; });
        }
        if (child.pidfd >= 0)
            ::close(child.pidfd);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    Running child;
};

// A child that exits before it has read its input must not take the program down with SIGPIPE; the write
// then fails with EPIPE, which is ignored like every other error of writing the input.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

ChildEnd ended(ChildEnd::Kind kind, QString problem = {}) {
    ChildEnd end;
    end.kind = kind;
    end.problem = std::move(problem);
    return end;
}

// Stops the child and reaps it, so that nothing of it is left when its run ends.
ChildEnd stopped(QProcess& process, const Listing& listing, ChildEnd::Kind kind) {
    stop({listing.child});
    process.waitForFinished(1000);
    return ended(kind);
}

void prepareInput(QProcess& process, const ChildInput& input) {
    switch (input.kind) {
    case ChildInput::Kind::nothing:
        process.setStandardInputFile(QProcess::nullDevice());
        break;
    case ChildInput::Kind::file:
        process.setStandardInputFile(input.path);
        break;
    case ChildInput::Kind::bytes:
        ignoreBrokenPipes();
        break;
    }
}

} // namespace

ChildEnd runChild(const ChildRun& run) {
    QProcess process;
    process.setProgram(run.program);
    process.setArguments(run.arguments);
    prepareInput(process, run.input);
    const QDeadlineTimer deadline(qint64(std::max<qint64>(run.patience.count(), 0)));
    process.start();
    if (!process.waitForStarted(int(std::min<qint64>(deadline.remainingTime(), INT_MAX))))
        return ended(ChildEnd::Kind::notStarted, process.errorString());
    const Listing listing(pid_t(process.processId()));
    if (run.input.kind == ChildInput::Kind::bytes) {
        // Written while the child runs, as its pipe takes it, alongside the reading of its output.
        process.write(run.input.data);
        process.closeWriteChannel();
    }
    // Output is taken as it arrives, so a child that prints without end is stopped before it fills memory.
    ChildEnd end = ended(ChildEnd::Kind::exited);
    const auto heardWithinLimits = [&] {
        end.output += process.readAllStandardOutput();
        end.errors += process.readAllStandardError();
        return end.output.size() <= childOutputLimit && end.errors.size() <= childErrorLimit;
    };
    while (!process.waitForFinished(int(std::min<qint64>(listenSlice, deadline.remainingTime()))) &&
           process.state() != QProcess::NotRunning) {
        if (!heardWithinLimits())
            return stopped(process, listing, ChildEnd::Kind::overflowed);
        if (deadline.hasExpired())
            return stopped(process, listing, ChildEnd::Kind::outOfTime);
    }
    if (!heardWithinLimits())
        return ended(ChildEnd::Kind::overflowed);
    if (process.exitStatus() == QProcess::CrashExit)
        end.kind = ChildEnd::Kind::signalled;
    else
        end.status = process.exitCode();
    return end;
}

std::vector<pid_t> runningChildren() {
    const std::lock_guard guard(runningLock);
    std::vector<pid_t> pids;
    for (const Running& child : running)
        pids.push_back(child.pid);
    return pids;
}

void stopRunningChildren() {
    // Held throughout, so that no descriptor in the list is closed while it is signalled.
    const std::lock_guard guard(runningLock);
    stop(running);
}

} // namespace quillby
