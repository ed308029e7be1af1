/*
 * Finds installed Mac applications by their identifier and starts them with a file. Both the
 * search and the start rest on strings read from a bundle's Info.plist, and a value that cannot be
 * had comes back as an empty string. Looking up a bundle or its executable reports failure as an
 * absent result, while opening a file throws.
 */
#include "AppBundle.h"

#include "Paths.h"
#include "PlatformError.h"
#include "PropertyList.h"

#include <QDir>
#include <QProcess>
#include <QVariantMap>
#include <cerrno>

namespace quillby {

namespace {

QString infoString(const QString& bundle, const QString& key) {
    const auto info = readPropertyList(joinPath(bundle, QStringLiteral("Contents/Info.plist")));
    // A list that cannot be read, or whose root is not a dictionary, counts the same as a missing
    // key.
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant value = info->toMap().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QStringList applicationFolders() {
    return {joinPath(homeFolder(), QStringLiteral("Applications")), QStringLiteral("/Applications")};
}

std::optional<QString> applicationBundle(const QString& bundleIdentifier) {
    // The first match wins: a copy in the user's own folder comes before one in /Applications, and
    // within a folder the names decide the order.
    for (const QString& folder : applicationFolders()) {
        const QStringList bundles = QDir(folder).entryList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name);
        for (const QString& name : bundles) {
            const QString bundle = joinPath(folder, name);
            if (infoString(bundle, QStringLiteral("CFBundleIdentifier")) == bundleIdentifier)
                return bundle;
        }
    }
    return std::nullopt;
}

std::optional<QString> bundleExecutable(const QString& bundle) {
    const QString name = infoString(bundle, QStringLiteral("CFBundleExecutable"));
    // A name with a slash would reach out of the bundle's executables folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    return joinPath(joinPath(bundle, QStringLiteral("Contents/MacOS")), name);
}

void openWithApplication(const QString& bundle, const QString& file) {
    const auto executable = bundleExecutable(bundle);
    if (!executable)
        throw PlatformError::posix(ENOENT, QStringLiteral("The application ") + bundle +
                                               QStringLiteral(" has no executable."));
    // The started application does not depend on this object, which is gone when the function
    // returns.
    QProcess process;
    process.setProgram(*executable);
    process.setArguments({file});
    // With the null device for its three streams, the application does not share this program's
    // input and output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw PlatformError(PlatformError::processDomain, int(process.error()), process.errorString());
}

} // namespace quillby
