#include "BearPaths.h"

#include "PlatformError.h"

#include <QStringList>
#include <cerrno>

namespace quillby {

namespace {

// The team's prefix and the bundle identifier: the name of Bear's group container and of its preferences.
const QString groupIdentifier = QStringLiteral("9K33E3U3T4.") + bearBundleIdentifier;

} // namespace

QString bearGroupContainer(const QString& home) {
    return joinPath(home, QStringLiteral("Library/Group Containers/") + groupIdentifier);
}

QString bearDataFolder(const QString& home) {
    return joinPath(bearGroupContainer(home), QStringLiteral("Application Data"));
}

QString bearDatabasePath(const QString& home) {
    return joinPath(bearDataFolder(home), bearDatabaseFileName);
}

QString bearPreferencesPath(const QString& home) {
    return joinPath(bearGroupContainer(home),
                    QStringLiteral("Library/Preferences/") + groupIdentifier + QStringLiteral(".plist"));
}

std::optional<FileDescriptor> openBearAttachment(const QString& location) {
    // The kind folder, the attachment id and the file name.
    const qsizetype below = 3;
    const QStringList parts = location.split(QLatin1Char('/'));
    if (parts.size() <= below)
        throw PlatformError::posix(
            EINVAL, QStringLiteral("“%1” is not in Bear's “%2” folder").arg(location, bearLocalFilesName));
    return openRegularFileBelow(parts.mid(0, parts.size() - below).join(QLatin1Char('/')), location);
}

} // namespace quillby
