#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillby {

// Application bundles as a Mac keeps them: "<name>.app" folders with "Contents/Info.plist".

// Where bundles are looked for, in order: ~/Applications, then /Applications.
QStringList applicationFolders();

// The installed bundle whose Info.plist has this CFBundleIdentifier; absent when there is none.
std::optional<QString> applicationBundle(const QString& bundleIdentifier);

// The bundle's main executable, "Contents/MacOS/" + its CFBundleExecutable; absent when its Info.plist
// names none.
std::optional<QString> bundleExecutable(const QString& bundle);

// Opens a file with an application: starts the bundle's main executable with the file as its one argument,
// detached and without a shell. Throws PlatformError when it cannot be started.
void openWithApplication(const QString& bundle, const QString& file);

} // namespace quillby
