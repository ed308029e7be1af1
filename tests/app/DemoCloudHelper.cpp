// A helper for the test of the demo that scripts/run starts: it drives the program's own cloud model, as a
// person would through the cloud pages, against the demo's home, settings, keyring and service.
//   demo-cloud-helper EMAIL TAG CLOUD_SIM CLOUD_STATE
// Signs in with the code the demo's service mailed, subscribes, chooses TAG, syncs, and then syncs every
// two seconds until an AI change from the service has landed in Bear and a version credited to its writer
// is in the history; prints what it saw and exits 0, or 1 with the reason (after at most 90 seconds).
// Its history is its own (XDG_DATA_HOME), so that it never shares one with the running program.
#include "app/AppModel.h"
#include "app/AppWindows.h"
#include "bear/Saver.h"
#include "cloud/CloudModel.h"
#include "store/HistoryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

namespace quillby {
namespace {

QTextStream out(stdout);

int failed(const QString& why) {
    out << "demo-cloud-helper: " << why << Qt::endl;
    return 1;
}

// Off the main thread, as every caller of it must be; the main loop keeps turning meanwhile.
bool saveNow(const std::shared_ptr<Saver>& saver) {
    QFuture<bool> saved = QtConcurrent::run([saver] { return saveNowAndWait(*saver); });
    while (!saved.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return saved.result();
}

QString lastCode(const QString& cloudSim, const QString& state, const QString& email) {
    QProcess asking;
    asking.start(cloudSim, {QStringLiteral("code"), state, email});
    asking.waitForFinished(10000);
    return QString::fromUtf8(asking.readAllStandardOutput()).trimmed();
}

// A version of a note the model sends whose writer is named: an AI's change that Bear took and the history
// kept.
std::optional<QString> creditedVersion(const CloudModel& model, HistoryStore& store) {
    for (const CaughtNote& note : model.caught())
        for (const VersionSummary& version : store.versionsOfNote(note.id))
            if (version.changedBy)
                return QStringLiteral("“") + note.title + QStringLiteral("” changed by ") +
                       *version.changedBy;
    return std::nullopt;
}

int drive(const QStringList& arguments) {
    const QString email = arguments[1];
    const QString tag = arguments[2];
    SaverSetup setup;
    const std::shared_ptr<Saver> saver = Saver::make(setup);
    if (!saveNow(saver))
        return failed(QStringLiteral("the history did not come level with Bear"));
    CloudModel::Parts parts = CloudModel::Parts::standard();
    // The demo's service takes the payment at once; no browser is needed.
    parts.open = [](QUrl) { return true; };
    AppWindows windows(
        saver, [] {}, nullptr, std::move(parts));
    CloudModel& model = windows.app().cloud();

    QCoro::waitFor(model.sendCode(email));
    const QString code = lastCode(arguments[3], arguments[4], email);
    QCoro::waitFor(model.signIn(code));
    if (model.step() != CloudModel::Step::signedIn(email))
        return failed(QStringLiteral("no sign-in with code ") + code + QStringLiteral(": ") +
                      model.problem().value_or(QString()));
    QCoro::waitFor(model.subscribe(CloudPlan::yearly, model.storedPass()->token));
    QCoro::waitFor(model.setMark(tag, CloudMark::sync));
    QCoro::waitFor(model.sync());
    if (model.caught().empty() || !model.subscription() || !model.subscription()->active)
        return failed(QStringLiteral("nothing sent: ") + model.syncProblem().value_or(QString()));
    out << "Sent " << model.caught().size() << " notes tagged #" << tag << Qt::endl;

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000) {
        QCoro::waitFor(model.sync());
        if (!saveNow(saver))
            return failed(QStringLiteral("the history did not come level with Bear"));
        if (const std::optional<QString> credited = creditedVersion(model, *saver->store())) {
            out << "AI change in Bear: " << *credited << Qt::endl;
            return 0;
        }
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return failed(QStringLiteral("no AI change reached Bear: ") + model.syncProblem().value_or(QString()));
}

} // namespace
} // namespace quillby

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5)
        return 2;
    return quillby::drive(arguments);
}
