/*
 * Lists /proc once, follows the exe link of each numeric entry and keeps the ids whose executable
 * path starts with the resolved folder. The result is a snapshot: a process may end, or another
 * start, while the loop runs or after it returns.
 */
#include "RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillby {

std::vector<qint64> processesRunningFrom(const QString& folder) {
    // /proc names every executable by its resolved path.
    const QString inside = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist resolves to an empty path; going on would make the prefix "/"
    // and match every readable executable.
    if (inside.isEmpty())
        return {};
    // The closing slash keeps siblings out: "/opt/app/" matches "/opt/app/bin/run" but not
    // "/opt/app2/run".
    const QString prefix = inside + QLatin1Char('/');
    std::vector<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        // An unreadable link gives an empty string, which cannot start with the prefix.
        const QString executable =
            QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
        if (executable.startsWith(prefix))
            found.push_back(pid);
    }
    return found;
}

} // namespace quillby
