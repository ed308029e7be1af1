/*
 * Finds the user's base folders from the environment, with Qt's answers or fixed defaults as
 * fallback, and joins and splits paths as plain text.
 */
#include "Paths.h"

#include <QDir>
#include <QFileInfo>

namespace quillby {

QString homeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    // An unset HOME and an empty one are treated alike.
    return home.isEmpty() ? QDir::homePath() : home;
}

QString applicationSupportFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative value.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return data;
    return joinPath(joinPath(homeFolder(), QStringLiteral(".local")), QStringLiteral("share"));
}

QString temporaryFolder() {
    return QDir::tempPath();
}

QString joinPath(const QString& base, const QString& component) {
    // Avoids a doubled slash: "/" and "a" give "/a". An empty base also gives "/a", an absolute
    // path.
    if (base.endsWith(QLatin1Char('/')))
        return base + component;
    return base + QLatin1Char('/') + component;
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString folderOf(const QString& path) {
    return QFileInfo(path).path();
}

} // namespace quillby
