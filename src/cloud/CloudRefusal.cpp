/*
 * Puts a refusal into words: the service's own text for `said`, a fixed phrase for the other
 * kinds.
 */
#include "CloudRefusal.h"

namespace quillby {

QString CloudRefusal::description() const {
    switch (kind) {
    case Kind::said:
        return text;
    case Kind::unreachable:
        return QStringLiteral("the cloud could not be reached");
    case Kind::signInAgain:
        return QStringLiteral("the cloud no longer accepts the sign-in");
    case Kind::full:
        return QStringLiteral("the cloud storage is full");
    }
    // Reached only by a value outside the enum.
    return text;
}

} // namespace quillby
