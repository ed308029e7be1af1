/*
 * Runs real shell commands and small programs to check how runChild reports each way a child can
 * end, how it feeds standard input, and that no child is left behind. Most tests call runChild
 * directly and block until it returns; the last one runs two children on other threads so that the
 * main thread can stop them. It needs a Unix shell and /proc.
 */
#include "platform/ChildProcess.h"

#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;
using namespace std::chrono_literals;

namespace {

ChildRun shell(const QString& script, std::chrono::milliseconds patience = 60s) {
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, ChildInput::nothing(), patience};
}

// A killed process that nobody has waited for keeps its /proc entry, so false means it was reaped
// as well as ended.
bool processExists(pid_t pid) {
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

TEST(ChildProcessTest, TellsHowAChildEndedAndKeepsWhatItPrintedUpToTheCaps) {
    using Kind = ChildEnd::Kind;
    const auto bytes = [](qsizetype count) { return QStringLiteral("head -c %1 /dev/zero").arg(count); };
    struct Case {
        const char* name;
        QString script;
        Kind kind;
        int status;
        qsizetype outputSize;
        qsizetype errorsSize;
    };
    // Each cap is inclusive: exactly childOutputLimit bytes is a normal exit, while one more is
    // overflowed, with status -1 and nothing kept. The same goes for errors.
    const std::vector<Case> cases = {
        {"exit status", "printf out; printf err >&2; exit 3", Kind::exited, 3, 3, 3},
        {"signal", "kill -KILL $$", Kind::signalled, -1, 0, 0},
        {"output at its cap", bytes(childOutputLimit), Kind::exited, 0, childOutputLimit, 0},
        {"output past its cap", bytes(childOutputLimit + 1), Kind::overflowed, -1, 0, 0},
        {"errors at their cap", bytes(childErrorLimit) + " >&2", Kind::exited, 0, 0, childErrorLimit},
        {"errors past their cap", bytes(childErrorLimit + 1) + " >&2", Kind::overflowed, -1, 0, 0},
        {"printing without end", "exec cat /dev/zero", Kind::overflowed, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildEnd end = runChild(shell(c.script));
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.output.size(), c.outputSize);
        EXPECT_EQ(end.errors.size(), c.errorsSize);
    }
    EXPECT_EQ(runChild(shell("printf out; printf err >&2")).output, "out");
    EXPECT_TRUE(runningChildren().empty());
}

TEST(ChildProcessTest, AProgramThatCannotBeStartedIsTheSystemsMessage) {
    TempHome home;
    const ChildEnd end = runChild({home.file("missing"), {}, ChildInput::nothing(), 5s});
    EXPECT_EQ(end.kind, ChildEnd::Kind::notStarted);
    EXPECT_FALSE(end.problem.isEmpty());
}

TEST(ChildProcessTest, GivesTheChildBytesOrAFileOnStandardInput) {
    TempHome home;
    // More than a pipe holds, so the writing and the reading must go on together.
    QByteArray bytes(4 * 1024 * 1024, 'x');
    // The ending makes a lost tail show. All 4194307 bytes must come back, so childOutputLimit
    // cannot drop below that without failing this test.
    bytes.append("end");
    const QString file = home.file("input");
    writeFile(file, bytes);
    for (const ChildInput& input : {ChildInput::bytes(bytes), ChildInput::file(file)}) {
        const ChildEnd end = runChild({QStringLiteral("/bin/cat"), {}, input, 60s});
        EXPECT_TRUE(end.succeeded());
        EXPECT_EQ(end.output, bytes);
    }
    EXPECT_EQ(runChild({QStringLiteral("/bin/cat"), {}, ChildInput::nothing(), 60s}).output, QByteArray());
}

TEST(ChildProcessTest, AChildThatOutlastsItsPatienceIsStoppedAndReaped) {
    QElapsedTimer elapsed;
    elapsed.start();
    // It ignores the termination signal, so only the kill that follows ends it.
    const ChildEnd end = runChild(shell("trap '' TERM; exec sleep 30", 300ms));
    EXPECT_EQ(end.kind, ChildEnd::Kind::outOfTime);
    // At least the 300 ms of patience, and below far less than the 30 s sleep, so the child cannot
    // have ended by itself.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_TRUE(runningChildren().empty());
}

TEST(ChildProcessTest, TheProgramCanEndEveryRunningChild) {
    auto patient = std::async(std::launch::async, [] { return runChild(shell("exec sleep 30")); });
    auto stubborn =
        std::async(std::launch::async, [] { return runChild(shell("trap '' TERM; exec sleep 30")); });
    QElapsedTimer waited;
    waited.start();
    // Both children must be listed before the stop, or it would miss one.
    while (runningChildren().size() < 2 && waited.elapsed() < 10000)
        QThread::msleep(5);
    // Copied now because the list is expected to be empty after the stop.
    const std::vector<pid_t> pids = runningChildren();
    ASSERT_EQ(pids.size(), 2u);

    stopRunningChildren();
    for (auto* run : {&patient, &stubborn}) {
        // Checked before get(), which would otherwise block for as long as the child runs.
        ASSERT_EQ(run->wait_for(10s), std::future_status::ready);
        EXPECT_EQ(run->get().kind, ChildEnd::Kind::signalled);
    }
    EXPECT_TRUE(runningChildren().empty());
    for (const pid_t pid : pids)
        EXPECT_FALSE(processExists(pid)) << pid;
}
