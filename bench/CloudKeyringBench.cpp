// The main thread's longest stall while the desktop's secret store does not answer: the cloud model is built
// over a stopped store, runs its repeating task, and a person signs in, while a 1 ms timer on the main
// thread notes every gap between its firings. Runs inside tests/cloud/with-keyring.sh, which starts the
// store for this run alone and names its process; started alone, it runs itself inside that wrapper.
#include "BenchMeasures.h"
#include "CloudSim.h"
#include "cloud/BearNoteSource.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudModel.h"
#include "cloud/KeychainPass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <qcoro/qcorotimer.h>
#include <signal.h>
#include <vector>

using namespace quillby;

namespace {

// Notes every gap between the firings of a 1 ms timer on the main thread.
class StallWatch {
public:
    StallWatch() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            gaps.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
        });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(1);
    }
    double longest() const { return gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()); }
    double median() {
        std::sort(gaps.begin(), gaps.end());
        return gaps.empty() ? 0 : gaps[gaps.size() / 2];
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    std::vector<double> gaps;
};

// Runs the main thread's events until the condition holds or the limit passes; the seconds it took.
template <typename Condition> double runUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition() && std::chrono::steady_clock::now() - start < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return bench::secondsSince(start);
}

// Runs the main thread's events for that long.
void runFor(std::chrono::milliseconds span) {
    runUntil([] { return false; }, span);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const pid_t store = qEnvironmentVariableIntValue("QUILLBY_TEST_KEYRING_PID");
    // Started alone, it runs itself again inside the wrapper, with a store of its own.
    if (store <= 0)
        return QProcess::execute(QStringLiteral(KEYRING_WRAPPER), {QCoreApplication::applicationFilePath()});
    QTemporaryDir folder;
    sim::CloudSim service;
    const QString email = QStringLiteral("ada@example.com");
    const QString keeperName = standardService() + QStringLiteral(".bench");
    auto passes = std::make_shared<KeychainPass>(keeperName);
    passes->keep({service.signedIn(email), email});

    CloudModel::Parts parts;
    CloudSetup setup;
    setup.base = QUrl(service.base());
    parts.cloud = std::make_shared<CloudClient>(setup);
    parts.base = setup.base;
    parts.passes = passes;
    parts.device = QStringLiteral("bench");
    parts.source = std::make_shared<BearNoteSource>(BearLibrary(folder.path()));
    parts.defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    parts.bear = std::make_shared<BearTool>(15);
    parts.open = [](QUrl) { return true; };
    parts.sleep = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); };

    std::printf("Stopping the secret store (process %d)...\n", int(store));
    ::kill(store, SIGSTOP);
    StallWatch watch;
    CloudModel model(parts);
    model.startRepeating();
    const double toldAfter = runUntil([&] { return model.passRead(); }, std::chrono::seconds(30));
    const bool told = model.problem() == CloudModel::keyringSilentReadText;

    // A person signs in while the store still does not answer.
    model.sendCode(email);
    runUntil([&] { return service.lastCode(email).has_value() && !model.busy(); }, std::chrono::seconds(5));
    model.signIn(service.lastCode(email).value_or(QStringLiteral("000000")));
    const double keepTold = runUntil([&] { return model.problem() == CloudModel::keyringSilentKeepText; },
                                     std::chrono::seconds(30));
    // The repeating task's full run at 30 seconds asks the store again.
    runFor(std::chrono::seconds(std::max(0, int(36 - toldAfter - keepTold))));
    const double longest = watch.longest();
    const double median = watch.median();
    ::kill(store, SIGCONT);

    std::printf("\n| measure | value | target | |\n|---|---|---|---|\n");
    std::printf("| main thread's longest stall, store stopped, about 36 s of launch, ticks and a sign-in | "
                "%.1f ms | < 50 ms | %s |\n",
                longest, bench::verdict(longest < 50));
    std::printf("| median gap of the 1 ms timer | %.2f ms | | |\n", median);
    std::printf("| launch until the page says the keyring did not answer | %.1f s | about 10 s | %s |\n",
                toldAfter, bench::verdict(told));
    std::printf("| sign-in until it says the keyring did not keep it | %.1f s | | |\n", keepTold);
    std::printf("longest_stall_ms=%.1f\n", longest);
    return longest < 50 && told ? 0 : 1;
}
