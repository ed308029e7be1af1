#pragma once

#include "BearFixture.h"
#include "SimApp.h"
#include "SimFaults.h"
#include "bear/BearTool.h"
#include "bear/RestoreOutcome.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"
#include "platform/RunningApps.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <memory>
#include <ostream>

namespace quillby {

inline std::ostream& operator<<(std::ostream& out, const BearRefusal& refusal) {
    return out << "BearRefusal(" << int(refusal.kind) << ", \"" << refusal.text.toStdString() << "\")";
}

inline std::ostream& operator<<(std::ostream& out, const RestoreFailure& failure) {
    return out << "RestoreFailure(" << int(failure.kind) << ", \"" << failure.text.toStdString() << "\")";
}

inline std::ostream& operator<<(std::ostream& out, const PutBack& record) {
    out << "PutBack(" << record.noteID.toStdString() << ", new " << record.asNewNote << ", locked "
        << record.locked << ", not back [" << record.notBack.join(QStringLiteral(", ")).toStdString()
        << "], beside " << record.lockedCopyBeside;
    if (record.versionProblem)
        out << ", " << *record.versionProblem;
    return out << ")";
}

inline std::ostream& operator<<(std::ostream& out, const RestoreOutcome& outcome) {
    using Kind = RestoreOutcome::Kind;
    switch (outcome.kind) {
    case Kind::restored:
        return out << "restored(" << outcome.replaced << ", ["
                   << outcome.notBack.join(QStringLiteral(", ")).toStdString() << "])";
    case Kind::putBack:
        return out << "putBack(" << outcome.back << ")";
    case Kind::failed:
        return out << "failed(" << outcome.failure << ")";
    case Kind::alreadySo:
        return out << "alreadySo";
    case Kind::lockedCopyAdded:
        return out << "lockedCopyAdded";
    case Kind::alreadyInBear:
        // Leaves the switch for the return below it, so the function also has a value to return on
        // the path after the switch.
        break;
    }
    return out << "alreadyInBear";
}

namespace test {

inline const QString simProgram = QStringLiteral(BEAR_SIM_PROGRAM);

// How many times longer a tool wait must be in a sanitizer build, where the simulated Bear and the reading
// of its answers run several times slower on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double toolWaitFactor = 4;
#else
inline constexpr double toolWaitFactor = 1;
#endif
// The tool's wait in tests whose Bear writes and then hangs on purpose: long enough for it to have written.
inline constexpr double hangingToolWait = 0.5 * toolWaitFactor;

// A simulated Bear with its application installed under the temporary home: Bear's tool answers from the
// same database the test shapes.
struct SimulatedBear : BearFixture {
    SimulatedBear() { installBearApp(home.path(), simProgram); }
    // Runs before the base fixture is torn down, so the process is killed before the base's
    // members go.
    ~SimulatedBear() override { stopApp(); }

    QString bundle() const { return simAppBundle(home.path()); }
    void faults(const QStringList& switches) { SimFaults::write(home.path(), switches); }
    bool bearProcessRunning() const { return !processesRunningFrom(bundle()).empty(); }
    // Waits a few seconds at most until the program lists a child of its own as running.
    static bool childRuns() {
        QElapsedTimer waited;
        waited.start();
        while (runningChildren().empty() && waited.elapsed() < 5000)
            QThread::msleep(2);
        return !runningChildren().empty();
    }

    // Starts Bear's application as a person would and waits until it runs from its bundle.
    void startApp() {
        app = std::make_unique<QProcess>();
        app->start(joinPath(bundle(), QStringLiteral("Contents/MacOS/Bear")), QStringList());
        ASSERT_TRUE(app->waitForStarted(5000));
        QElapsedTimer waited;
        waited.start();
        // waitForStarted only tells that the process was launched; the list of running processes
        // is a separate source, so it is polled every 10 ms for up to 5 s. A failed ASSERT returns
        // from startApp alone, and the calling test goes on.
        while (!bearProcessRunning() && waited.elapsed() < 5000)
            QThread::msleep(10);
        ASSERT_TRUE(bearProcessRunning());
    }
    void stopApp() {
        // Nothing was started, or it was already stopped: a test may call this itself and the
        // destructor may call it again.
        if (!app)
            return;
        app->kill();
        app->waitForFinished(5000);
        app.reset();
    }

    std::unique_ptr<QProcess> app;
};

// The refusal a call throws; absent when it throws nothing or something else.
template <typename Call> std::optional<BearRefusal> refusalOf(Call call) {
    try {
        call();
    } catch (const BearRefusal& refusal) {
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace test
} // namespace quillby
