/*
 * Reads a regular file into memory up to a limit, throwing PlatformError instead of returning a
 * part.
 */
#include "Files.h"
#include "PlatformError.h"

#include <QFileInfo>
#include <cerrno>

namespace quillby {

QByteArray readWholeFile(const QString& path, qint64 limit) {
    const std::optional<FileDescriptor> file = openRegularFile(path);
    if (!file) {
        // openRegularFile gives no file in either case, so this tells something else at the path
        // from nothing there.
        if (QFileInfo(path).exists())
            throw PlatformError::posix(EINVAL, QStringLiteral("Could not read ") + path +
                                                   QStringLiteral(": it is not a regular file."));
        throw PlatformError::fromErrno(ENOENT, QStringLiteral("Could not read ") + path);
    }
    return readWholeFile(*file, path, limit);
}

QByteArray readWholeFile(const FileDescriptor& file, const QString& path, qint64 limit) {
    QByteArray bytes;
    // Until the end, whatever size the file had when it was opened.
    char buffer[1 << 16];
    while (const size_t count = readSome(file, buffer, sizeof buffer, path)) {
        // Checked before appending: with a limit of 100 and 90 held, 10 more bytes pass and 11
        // throw.
        if (qint64(count) > limit - bytes.size())
            throw PlatformError::fromErrno(EFBIG, QStringLiteral("Could not read ") + path);
        bytes.append(buffer, qsizetype(count));
    }
    return bytes;
}

} // namespace quillby
