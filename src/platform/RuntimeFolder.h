#pragma once

#include <QString>

namespace quillby {

// The folder for this user's sockets: $XDG_RUNTIME_DIR, else a folder of our own in the temporary folder,
// named with the user id, made with mode 0700 and used only while it is a folder of this user that no one
// else may enter. Throws PlatformError when there is none to use.
QString runtimeFolder();

} // namespace quillby
