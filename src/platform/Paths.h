#pragma once

#include <QString>

namespace quillby {

// The bundle identifier: names the history folder, the settings and the log.
inline const QString bundleIdentifier = QStringLiteral("com.quorvath.quillkit");

// The user's home folder ($HOME). Tests point it at a temporary folder.
QString homeFolder();

// The user's data folder, the counterpart of Application Support: $XDG_DATA_HOME, else ~/.local/share.
QString applicationSupportFolder();

// The system's folder for temporary files ($TMPDIR, else /tmp).
QString temporaryFolder();

// Joins path components with "/".
QString joinPath(const QString& base, const QString& component);

// The last component of a path, and the folder it lies in as written ("." for a bare name); the path is
// only read as text.
QString fileNameOf(const QString& path);
QString folderOf(const QString& path);

} // namespace quillby
