#pragma once

#include "platform/Files.h"
#include "platform/Paths.h"

#include <QString>

namespace quillby {

// Bear's application bundle identifier; its group container is named after it too.
inline const QString bearBundleIdentifier = QStringLiteral("net.shinyfrog.bear");

// Where Bear keeps its files on a Mac, under a home folder. Tests lay the same tree out under a temporary
// home.

// Bear's group container.
QString bearGroupContainer(const QString& home = homeFolder());
// Bear's data folder, "Application Data" in its group container.
QString bearDataFolder(const QString& home = homeFolder());
// Bear's database, "database.sqlite" in its data folder.
QString bearDatabasePath(const QString& home = homeFolder());
// Bear's preferences file in its group container.
QString bearPreferencesPath(const QString& home = homeFolder());

// Attachment files lie in the data folder under "Local Files", then one of these, then the attachment id,
// then the file name.
inline const QString bearDatabaseFileName = QStringLiteral("database.sqlite");
inline const QString bearLocalFilesName = QStringLiteral("Local Files");
inline const QString bearNoteImagesName = QStringLiteral("Note Images");
inline const QString bearNoteFilesName = QStringLiteral("Note Files");

// The one way Bear's attachment files are opened for reading: the last three components of `location`
// (the kind folder, the attachment id and the file name) are walked as openRegularFileBelow walks them,
// from the folder that holds them, "Local Files", so that no link in Bear's folders leads a reader to a
// file of someone else's. Absent when no regular file is there; throws as openRegularFileBelow does
// (ELOOP: a link leads out), and EINVAL for a location of fewer components. Any thread.
std::optional<FileDescriptor> openBearAttachment(const QString& location);

} // namespace quillby
