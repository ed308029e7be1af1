/*
 * Takes an flock without waiting and hands the open descriptor over inside a FileLock, whose
 * destruction closes it and so lets the lock go.
 */
#include "FileLock.h"

#include "PlatformError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillby {

std::optional<FileLock> FileLock::tryTake(const QString& path) {
    // No O_TRUNC here: a failed attempt must leave the holder's text as it is.
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.isOpen())
        throw PlatformError::fromErrno(errno, QStringLiteral("Opening the lock “%1”").arg(path));
    int result;
    do
        result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return FileLock(path, std::move(file));
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    throw PlatformError::fromErrno(errno, QStringLiteral("Taking the lock “%1”").arg(path));
}

void FileLock::write(const QByteArray& text) {
    // Without the seek a second write would start at the old offset and leave zero bytes before
    // it.
    if (::ftruncate(file.get(), 0) != 0 || ::lseek(file.get(), 0, SEEK_SET) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("Emptying the lock “%1”").arg(filePath));
    writeAll(file, text.constData(), size_t(text.size()), filePath);
}

} // namespace quillby
