/*
 * Builds the desktop's autostart entry and replaces it on disk. writeAutostartEntry quotes the
 * program path first, so an unusable path fails before anything is touched. It then carries over
 * the user's off switches from the old entry, makes the folder and commits the new text through a
 * QSaveFile.
 */
#include "LoginItem.h"

#include "Paths.h"
#include "PlatformError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>

namespace quillby {

namespace {

QString configFolder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored, as if the variable were not set.
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return config;
    return joinPath(homeFolder(), QStringLiteral(".config"));
}

// The switches by which a user turned the entry off in the desktop's settings; a rewrite keeps them.
QStringList keptSwitches(const QString& path) {
    QFile file(path);
    QStringList kept;
    // An entry that is missing or unreadable counts as having no switches.
    if (!file.open(QIODevice::ReadOnly))
        return kept;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Compared whole after trimming, so "Hidden=false" or a spelling with spaces around "=" is
        // not carried over.
        if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            kept << line;
    }
    return kept;
}

} // namespace

QString autostartEntryPath() {
    return joinPath(joinPath(configFolder(), QStringLiteral("autostart")), bundleIdentifier + ".desktop");
}

// The path /opt/a$b becomes /opt/a\$b in the loop and "/opt/a\\$b", quotes included, at the end. A
// backslash in the path ends up as four.
std::optional<QString> desktopEntryExecArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // A single percent sign would start a field code such as %f in an Exec line.
    quoted = u'"' + quoted.replace(u'%', QStringLiteral("%%")) + u'"';
    // The Exec value is a string value too, whose own escape doubles every backslash once more.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

void writeAutostartEntry(const QString& executable) {
    const std::optional<QString> program = desktopEntryExecArgument(executable);
    if (!program)
        throw PlatformError::posix(EINVAL, QStringLiteral("The program's path holds a control character."));
    const QString path = autostartEntryPath();
    QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                      QStringLiteral("Name=Quillby"), QStringLiteral("Exec=") + *program + " --at-login"};
    // Must come before the commit below, which replaces the file these switches are read from.
    lines << keptSwitches(path);
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        throw PlatformError::posix(EIO, QStringLiteral("The folder ") + folder + " could not be made.");
    QSaveFile file(path);
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    // The steps run in order and stop at the first failure; without a commit the earlier entry
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError::posix(EIO, QStringLiteral("The file ") + path +
                                            " could not be written: " + file.errorString());
}

} // namespace quillby
