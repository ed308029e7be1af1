#include "PlatformError.h"

#include <cstring>

namespace quillby {

PlatformError::PlatformError(QString domain, int code, QString message,
                             std::shared_ptr<const Failure> underlying)
    : domain(std::move(domain)), code(code), message(std::move(message)), underlying(std::move(underlying)) {}

PlatformError PlatformError::fromErrno(int error, const QString& doing) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!doing.isEmpty())
        text = doing + QStringLiteral(": ") + text;
    return PlatformError(posixDomain, error, text);
}

} // namespace quillby
