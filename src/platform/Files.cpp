#include "Files.h"

#include "PlatformError.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillby {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<QString> realPath(const QString& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded(path).constData(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// Errors of open that mean there is no regular file to read at the path: nothing there, a link that
// O_NOFOLLOW refuses, or a socket or device without a driver.
bool meansNotARegularFile(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO || error == ENODEV;
}

} // namespace

FileDescriptor::~FileDescriptor() {
    if (fd >= 0)
        ::close(fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

int FileDescriptor::close() {
    return ::close(release());
}

std::optional<FileDescriptor> openRegularFile(const QString& path) {
    FileDescriptor file(
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        if (meansNotARegularFile(errno))
            return std::nullopt;
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(path));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be examined").arg(path));
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return file;
}

size_t readSome(const FileDescriptor& file, char* buffer, size_t size, const QString& path) {
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, size);
        if (count >= 0)
            return size_t(count);
        if (errno != EINTR)
            throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be read").arg(path));
    }
}

std::optional<QString> realPathInside(const QString& path, const QString& root) {
    const auto resolvedRoot = realPath(root);
    const auto resolved = realPath(path);
    if (!resolvedRoot || !resolved)
        return std::nullopt;
    const QString prefix =
        resolvedRoot->endsWith(QLatin1Char('/')) ? *resolvedRoot : *resolvedRoot + QLatin1Char('/');
    if (!resolved->startsWith(prefix) || resolved->size() == prefix.size())
        return std::nullopt;
    return resolved;
}

void syncFolder(const QString& folder) {
    FileDescriptor handle(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen())
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(folder));
    if (::fsync(handle.get()) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be synced").arg(folder));
}

} // namespace quillby
