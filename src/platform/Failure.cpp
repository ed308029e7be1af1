/*
 * Turns a caught error into text; what() falls back to fixed words because it must not throw.
 */
#include "Failure.h"

namespace quillby {

const char* Failure::what() const noexcept {
    try {
        // Stored in the object so the returned pointer stays valid after this call.
        whatText = description().toStdString();
    } catch (...) {
        return "quillby failure";
    }
    return whatText.c_str();
}

QString describe(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->description();
    return QString::fromLocal8Bit(error.what());
}

} // namespace quillby
