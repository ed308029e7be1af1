#include "BearPaths.h"

namespace quillby {

QString bearGroupContainer(const QString& home) {
    return joinPath(home, QStringLiteral("Library/Group Containers/9K33E3U3T4.net.shinyfrog.bear"));
}

QString bearDataFolder(const QString& home) {
    return joinPath(bearGroupContainer(home), QStringLiteral("Application Data"));
}

QString bearDatabasePath(const QString& home) {
    return joinPath(bearDataFolder(home), bearDatabaseFileName);
}

QString bearPreferencesPath(const QString& home) {
    return joinPath(bearGroupContainer(home),
                    QStringLiteral("Library/Preferences/9K33E3U3T4.net.shinyfrog.bear.plist"));
}

} // namespace quillby
