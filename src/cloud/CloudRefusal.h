#pragma once

#include "platform/Failure.h"

#include <QString>

namespace quillby {

// Why the cloud service did not do what it was asked. Thrown by every operation of the cloud client.
class CloudRefusal : public Failure {
public:
    enum class Kind { said, unreachable, signInAgain, full };

    // The service refused, or its answer could not be used; the text is shown word for word.
    static CloudRefusal said(QString text, int status = 0) {
        CloudRefusal refusal(Kind::said, std::move(text));
        refusal.status = status;
        return refusal;
    }
    // No usable answer arrived: no connection, a time-out, a cut answer, a server error.
    static CloudRefusal unreachable() { return CloudRefusal(Kind::unreachable, {}); }
    // The service no longer accepts the sign-in token.
    static CloudRefusal signInAgain() { return CloudRefusal(Kind::signInAgain, {}); }
    // The service has no room for what was sent.
    static CloudRefusal full() { return CloudRefusal(Kind::full, {}); }

    // A 2xx answer that does not decode.
    static CloudRefusal unreadable() { return said(unreadableText); }

    static inline const QString unreadableText = QStringLiteral("The cloud's answer could not be read.");
    static inline const QString genericText = QStringLiteral("Something went wrong. Try again.");

    Kind kind;
    // Empty but for `said`.
    QString text;
    // The HTTP status the service refused with; 0 when it gave none.
    int status = 0;

    // The service does not know what was named.
    bool isNotFound() const { return kind == Kind::said && status == 404; }

    QString description() const override;
    bool operator==(const CloudRefusal& other) const { return kind == other.kind && text == other.text; }

private:
    CloudRefusal(Kind kind, QString text) : kind(kind), text(std::move(text)) {}
};

} // namespace quillby
