#pragma once

#include "Failure.h"

#include <QString>
#include <memory>

namespace quillby {

// An error of the operating system or of a file operation, possibly caused by another error.
class PlatformError : public Failure {
public:
    // errno values of POSIX calls.
    static inline const QString posixDomain = QStringLiteral("posix");
    // Errors of higher-level file operations (copying, listing, creating folders).
    static inline const QString fileDomain = QStringLiteral("file");

    PlatformError(QString domain, int code, QString message, std::shared_ptr<const Failure> underlying = {});

    // A POSIX error from errno, with strerror's text, prefixed by what was being done.
    static PlatformError fromErrno(int error, const QString& doing);

    QString domain;
    int code;
    QString message;
    std::shared_ptr<const Failure> underlying;

    QString description() const override { return message; }
};

} // namespace quillby
