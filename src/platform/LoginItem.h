#pragma once

#include <QString>
#include <optional>

namespace quillby {

// Open at login as the desktop does it: an XDG autostart entry. Any thread; nothing here keeps state.

// "$XDG_CONFIG_HOME/autostart/com.quorvath.quillkit.desktop" ($XDG_CONFIG_HOME defaults to ~/.config).
QString autostartEntryPath();

// One argument of an Exec line, quoted by the Desktop Entry rules and then escaped as a string value; none
// when the argument holds a control character, which no Exec line can carry.
std::optional<QString> desktopEntryExecArgument(const QString& argument);

// Writes the entry that starts `executable` with "--at-login", replacing the file in one step. A user's
// "Hidden=true" or "X-GNOME-Autostart-enabled=false" in an earlier entry is kept. Throws PlatformError.
void writeAutostartEntry(const QString& executable);

} // namespace quillby
