#pragma once

#include "Failure.h"

#include <QString>
#include <memory>

namespace quillby {

// An error of the operating system or of a file operation, possibly caused by another error.
// Each domain has one code space: `posixDomain` codes are errno values, whether a system call failed or a
// file operation built on them; `processDomain` codes are QProcess::ProcessError values; zlib's domain
// (store/TextCompression.h) holds zlib's result codes. Ask with the predicates rather than by number.
class PlatformError : public Failure {
public:
    static inline const QString posixDomain = QStringLiteral("posix");
    static inline const QString processDomain = QStringLiteral("process");

    PlatformError(QString domain, int code, QString message, std::shared_ptr<const Failure> underlying = {});

    // A POSIX error from errno, with strerror's text, prefixed by what was being done.
    static PlatformError fromErrno(int error, const QString& doing);
    // A POSIX error with a message of our own.
    static PlatformError posix(int error, QString message, std::shared_ptr<const Failure> underlying = {});

    // The item, or a folder on its path, does not exist.
    bool isNotFound() const;
    // The volume, or the user's quota on it, is full.
    bool isOutOfSpace() const;

    QString domain;
    int code;
    QString message;
    std::shared_ptr<const Failure> underlying;

    QString description() const override { return message; }
};

} // namespace quillby
