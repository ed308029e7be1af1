#pragma once

#include "bear/SavingState.h"

#include <QString>
#include <optional>

namespace quillby {

// The one-line sentence that tells what saving is doing, as the menu and the Activity page show it; none
// while checking and when Bear's notes cannot be read. Counts follow the current locale. Any thread.
std::optional<QString> statusText(const SavingState& state);

} // namespace quillby
