#include "BearPaths.h"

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

} // namespace quillby
