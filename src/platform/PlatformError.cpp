/*
 * Builds errors that pair a domain with a code, and sorts them by what a caller can act on.
 */
#include "PlatformError.h"

#include <cerrno>
#include <cstring>

namespace quillby {

PlatformError::PlatformError(QString domain, int code, QString message,
                             std::shared_ptr<const Failure> underlying)
    : domain(std::move(domain)), code(code), message(std::move(message)), underlying(std::move(underlying)) {}

PlatformError PlatformError::fromErrno(int error, const QString& doing) {
    // The code is passed in rather than read from errno here, so callers can also report an error
    // no system call set.
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!doing.isEmpty())
        text = doing + QStringLiteral(": ") + text;
    return PlatformError(posixDomain, error, text);
}

PlatformError PlatformError::posix(int error, QString message, std::shared_ptr<const Failure> underlying) {
    return PlatformError(posixDomain, error, std::move(message), std::move(underlying));
}

bool PlatformError::isNotFound() const {
    // The domain counts because numbers overlap: 2 is ENOENT here, but QProcess::Timedout in
    // processDomain.
    return domain == posixDomain && (code == ENOENT || code == ENOTDIR);
}

bool PlatformError::isOutOfSpace() const {
    return domain == posixDomain && (code == ENOSPC || code == EDQUOT);
}

} // namespace quillby
