#include "Failure.h"

namespace quillby {

const char* Failure::what() const noexcept {
    try {
        whatText = description().toStdString();
    } catch (...) {
        return "quillby failure";
    }
    return whatText.c_str();
}

} // namespace quillby
