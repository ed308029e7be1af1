/*
 * Renames a bundle that still has an earlier name and starts the program again from the new place.
 * relocateIfNeeded asks relocationTarget for a destination, moves the bundle, then opens it;
 * finishRelaunch later quits this instance or starts it after all. The move comes before the
 * relaunch, so a failed relaunch leaves the bundle under its new name.
 */
#include "app/Relocation.h"

#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QStringList>

namespace quillby {

namespace {
const QString currentName = QStringLiteral("Quillby.app");
}

std::optional<QString> relocationTarget(const QString& bundle,
                                        const std::function<bool(const QString&)>& exists) {
    const QString name = fileNameOf(bundle);
    if (name != QLatin1String("Tollwick.app") && name != QLatin1String("Quillkit.app"))
        return std::nullopt;
    if (bundle.contains(QLatin1String("/AppTranslocation/")))
        return std::nullopt;
    // The new name stays in the same folder: /Applications/Quillkit.app becomes
    // /Applications/Quillby.app.
    const QString target = folderOf(bundle) + u'/' + currentName;
    if (exists(target))
        return std::nullopt;
    return target;
}

void Relocation::relaunch(const QString& target, const QStringList& arguments, RelaunchDone done) {
    try {
        startProgram(bundleProgram(target), arguments);
        done(std::nullopt);
    } catch (const std::exception& error) {
        done(describe(error));
    }
}

void Relocation::quitApplication() {
    QCoreApplication::quit();
}

bool relocateIfNeeded(const Relocation& relocation, std::function<void()> startAgain) {
    const std::optional<QString> target = relocationTarget(relocation.bundle);
    if (!target)
        return false;
    try {
        relocation.move(relocation.bundle, *target);
    } catch (const std::exception& error) {
        // A failed move is only logged; false makes the caller start as usual from the old name.
        logCouldNot(QStringLiteral("rename ") + fileNameOf(relocation.bundle) + " to " + currentName + ": " +
                    describe(error));
        return false;
    }
    // The answer may come on another thread and after this call has returned, so the callback owns
    // copies of what it needs and doesn't refer to `relocation`. It passes the outcome to the main
    // queue, where quitting and starting belong.
    relocation.open(
        *target, relocation.arguments,
        [startAgain = std::move(startAgain), quit = relocation.quit](std::optional<QString> error) {
            mainQueue().async([=] { finishRelaunch(error, startAgain, quit); });
        });
    return true;
}

void finishRelaunch(const std::optional<QString>& error, const std::function<void()>& startAgain,
                    const std::function<void()>& quit) {
    if (!error) {
        quit();
        return;
    }
    logCouldNot(QStringLiteral("open itself again as ") + currentName + ": " + *error);
    startAgain();
}

} // namespace quillby
