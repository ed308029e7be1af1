/*
 * Picks the folder for the user's sockets: an absolute XDG_RUNTIME_DIR is returned as it stands,
 * otherwise a folder per user id is made under the temporary folder and checked before use.
 */
#include "RuntimeFolder.h"

#include "Paths.h"
#include "PlatformError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillby {

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    const QString folder = joinPath(QDir::tempPath(), bundleIdentifier + u'-' + QString::number(::getuid()));
    const QByteArray name = QFile::encodeName(folder);
    // EEXIST is the normal case from the second run on. It says nothing about who made the entry,
    // which is why the checks below run on a new folder and an old one alike.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw PlatformError::fromErrno(errno, QStringLiteral("Making ") + folder);
    struct stat info;
    // lstat does not follow a symbolic link, so a link under this name fails the directory test
    // even when it points to a folder.
    if (::lstat(name.constData(), &info) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("Reading ") + folder);
    // 077 covers the group's and others' bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and
    // is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        throw PlatformError::posix(EPERM,
                                   QStringLiteral("The folder ") + folder + " belongs to someone else.");
    return folder;
}

} // namespace quillby
