#pragma once

#include <QIcon>

namespace quillby {

// The application's icon: the one the application was given, else our own paw.
QIcon appIcon();

} // namespace quillby
