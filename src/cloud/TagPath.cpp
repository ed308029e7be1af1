/*
 * Turns tags into component lists and tests whether tags fall under a list's entries. Both sides
 * go through tagPath, so case and empty components do not decide a match.
 */
#include "TagPath.h"

#include "ui/UnicodeText.h"

#include <algorithm>
#include <vector>

namespace quillby {

QStringList tagPath(const QString& tag) {
    return canonicalForm(tag.toLower()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool tagMatches(const QStringList& list, const QStringList& tags) {
    if (list.isEmpty() || tags.isEmpty())
        return false;
    std::vector<QStringList> tagPaths;
    tagPaths.reserve(size_t(tags.size()));
    for (const QString& tag : tags)
        tagPaths.push_back(tagPath(tag));
    for (const QString& entry : list) {
        const QStringList entryPath = tagPath(entry);
        if (entryPath.isEmpty())
            continue;
        for (const QStringList& path : tagPaths) {
            // The size test also keeps std::equal inside path. Entry "work" catches "work/home"
            // but not "workshop", because whole components are compared.
            if (path.size() >= entryPath.size() &&
                std::equal(entryPath.begin(), entryPath.end(), path.begin()))
                return true;
        }
    }
    return false;
}

} // namespace quillby
