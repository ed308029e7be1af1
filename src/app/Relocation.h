#pragma once

#include "platform/MainBundle.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillby {

// A bundle still under an earlier name takes the current one, "Quillby.app", and starts again from there.

// Where the bundle moves to; none for any other name, for a translocated copy, and when anything already
// stands at the target.
std::optional<QString> relocationTarget(const QString& bundle,
                                        const std::function<bool(const QString&)>& exists = pathExists);

// The answer of a relaunch: the error's description, or none when the new instance was started.
using RelaunchDone = std::function<void(std::optional<QString> error)>;

// What relocation works on; the defaults are the running program's own. Main thread.
struct Relocation {
    QString bundle = mainBundle();
    // This run's arguments, all handed on: a login start stays one after the move.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    std::function<void(const QString& from, const QString& to)> move = moveWithoutReplacing;
    // Starts a new instance from the moved bundle; tells `done` on any thread.
    std::function<void(const QString& target, const QStringList& arguments, RelaunchDone done)> open =
        relaunch;
    std::function<void()> quit = quitApplication;

    // The program's executable in the bundle, started with the given arguments.
    static void relaunch(const QString& target, const QStringList& arguments, RelaunchDone done);
    static void quitApplication();
};

// True when the bundle was moved and a new instance is being opened: the caller must not start; the
// start runs later through `startAgain` if that relaunch fails. False: start as usual.
bool relocateIfNeeded(const Relocation& relocation, std::function<void()> startAgain);

// The end of a relaunch, on the main thread: quit after a success, else log and start here.
void finishRelaunch(const std::optional<QString>& error, const std::function<void()>& startAgain,
                    const std::function<void()>& quit);

} // namespace quillby
