/*
 * Maps between an executable and the bundle around it, and wraps the calls for moving and starting
 * programs. bundleOf and bundleProgram are counterparts: an executable outside a bundle passes
 * through both unchanged.
 */
#include "MainBundle.h"

#include "PlatformError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillby {

namespace {
const QString programInBundle = QStringLiteral("Contents/MacOS/quillby");
}

QString bundleOf(const QString& executable) {
    const QString clean = QDir::cleanPath(executable);
    if (!clean.endsWith(u'/' + programInBundle))
        return executable;
    // The extra 1 takes off the slash: "/Apps/Q.app/Contents/MacOS/quillby" leaves "/Apps/Q.app".
    const QString bundle = clean.chopped(programInBundle.size() + 1);
    // A folder called just ".app" has no name before the suffix and does not count as a bundle.
    if (!bundle.endsWith(QLatin1String(".app")) || QFileInfo(bundle).fileName() == QLatin1String(".app") ||
        !QFileInfo(bundle + QStringLiteral("/Contents/Info.plist")).isFile())
        return executable;
    return bundle;
}

// Needs the QCoreApplication object to exist, since Qt takes the path from it.
QString mainBundle() {
    return bundleOf(QCoreApplication::applicationFilePath());
}

QString bundleProgram(const QString& bundle) {
    return bundle.endsWith(QLatin1String(".app")) ? bundle + u'/' + programInBundle : bundle;
}

bool pathExists(const QString& path) {
    struct stat info;
    // Any failure of lstat answers false, so a path behind a folder that may not be searched seems
    // absent.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void moveWithoutReplacing(const QString& from, const QString& to) {
    // The kernel checks and renames in one step, so nothing can appear at `to` between a check and
    // the move.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("Renaming ") + from + " to " + to);
}

void startProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        throw PlatformError(PlatformError::processDomain, int(process.error()),
                            QStringLiteral("The program ") + program +
                                " could not be started: " + process.errorString());
}

} // namespace quillby
