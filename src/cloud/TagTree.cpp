/*
 * Builds the rows of the tag list and answers how a path relates to the chosen tags. tagTree
 * expands tags into all their paths, sorts them and filters by search or by open ancestors;
 * flatTagRows lists entries without a hierarchy. Both match against the query from
 * normalizeTagSearch, which is lowercased and normalised as the paths are. The marks are compared
 * component by component.
 */
#include "cloud/TagTree.h"

#include "cloud/TagPath.h"
#include "history/UnicodeText.h"

#include <algorithm>

namespace quillby {

namespace {

// UTF-16 units reordered so that comparing them compares code points: surrogates, which stand for
// U+10000 and above, move up past U+E000 to U+FFFF.
char16_t codePointRank(char16_t unit) {
    // U+E000 to U+FFFF move down to 0xD800 to 0xF7FF, and the surrogates 0xD800 to 0xDFFF move up
    // to 0xF800 to 0xFFFF. The two ranges trade places without overlapping.
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

// The first differing unit decides; when one text begins the other, the shorter comes first.
bool unitsPrecede(QStringView a, QStringView b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    return a.size() < b.size();
}

// An empty prefix is refused, or an entry such as "/" would count as lying above every tag.
bool isProperPrefix(const QStringList& prefix, const QStringList& path) {
    return !prefix.isEmpty() && path.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The slash check keeps "workshop" from lying under "work".
bool liesUnder(const QString& path, const QString& ancestor) {
    return path.size() > ancestor.size() && path.startsWith(ancestor) && path[ancestor.size()] == u'/';
}

} // namespace

// Texts that differ only in their normal form compare as equal: neither precedes the other.
bool plainPrecedes(const QString& a, const QString& b) {
    const QString x = isCanonicalForm(a) ? a : canonicalForm(a);
    const QString y = isCanonicalForm(b) ? b : canonicalForm(b);
    return unitsPrecede(x, y);
}

// Blanks go before "#", so blanks uncovered by removing "#" stay. A text of only "#" gives an
// empty query, which means no search.
QString normalizeTagSearch(const QString& text) {
    QStringView query = trimmedWhiteSpace(text);
    while (!query.isEmpty() && query.front() == u'#')
        query = query.mid(1);
    while (!query.isEmpty() && query.back() == u'#')
        query.chop(1);
    return canonicalForm(query.toString().toLower());
}

// Comparing whole strings would put "a-b" between "a" and "a/b", since "-" sorts before "/".
// tagTree relies on descendants following their parent directly.
bool tagPathPrecedes(const QString& a, const QString& b) {
    const QStringList x = a.split(u'/', Qt::SkipEmptyParts);
    const QStringList y = b.split(u'/', Qt::SkipEmptyParts);
    const qsizetype shorter = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        if (x[i] != y[i])
            return plainPrecedes(x[i], y[i]);
    }
    return x.size() < y.size();
}

std::vector<TagRow> tagTree(const QStringList& tags, const QSet<QString>& open, const QString& search) {
    QSet<QString> collected;
    for (const QString& tag : tags) {
        const QStringList components = tagPath(tag);
        QString path;
        // "work/plans/q3" adds "work", "work/plans" and itself; the set merges ancestors shared
        // between tags.
        for (const QString& component : components) {
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + component;
            collected.insert(path);
        }
    }
    std::vector<QString> whole(collected.begin(), collected.end());
    std::sort(whole.begin(), whole.end(), tagPathPrecedes);

    const QString query = normalizeTagSearch(search);
    QSet<QString> taken;
    if (!query.isEmpty()) {
        for (const QString& path : whole) {
            if (!path.contains(query))
                continue;
            // The match and every ancestor of it.
            for (qsizetype cut = path.indexOf(u'/'); cut >= 0; cut = path.indexOf(u'/', cut + 1))
                taken.insert(path.left(cut));
            taken.insert(path);
        }
    }

    std::vector<TagRow> rows;
    for (size_t i = 0; i < whole.size(); ++i) {
        const QString& path = whole[i];
        bool take = true;
        if (!query.isEmpty()) {
            take = taken.contains(path);
        } else {
            // Every ancestor must be open, so one closed tag hides all below it even if deeper
            // ones are open. A path without "/" skips the loop and is always taken.
            for (qsizetype cut = path.indexOf(u'/'); take && cut >= 0; cut = path.indexOf(u'/', cut + 1))
                take = open.contains(path.left(cut));
        }
        if (!take)
            continue;
        // In tree order a path's descendants follow it directly, and the whole tree holds every ancestor:
        // the next path tells whether anything lies inside.
        const bool hasInside = i + 1 < whole.size() && liesUnder(whole[i + 1], path);
        rows.push_back({path, int(path.count(u'/')), hasInside});
    }
    return rows;
}

std::vector<TagRow> flatTagRows(const QStringList& list, const QString& search) {
    const QString query = normalizeTagSearch(search);
    QSet<QString> entries;
    for (const QString& entry : list) {
        const QString lowered = canonicalForm(entry.toLower());
        // An empty query is contained in every text, so without a search all entries stay.
        if (lowered.contains(query))
            entries.insert(lowered);
    }
    std::vector<QString> sorted(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end(), plainPrecedes);
    std::vector<TagRow> rows;
    rows.reserve(sorted.size());
    // Moves the texts out of the sorted list, which is not used again.
    for (QString& entry : sorted)
        rows.push_back({std::move(entry), 0, false});
    return rows;
}

QString tagRowName(const QString& path, int depth) {
    if (depth == 0)
        return QStringLiteral("#") + path;
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    return components.isEmpty() ? QString() : components.back();
}

bool isUnderMarkedTag(const QString& path, CloudMark mark, const CloudChoice& choice) {
    const QStringList rowPath = tagPath(path);
    const QStringList& entries = mark == CloudMark::sync ? choice.sync : choice.exclude;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString& entry) { return isProperPrefix(tagPath(entry), rowPath); });
}

// The reverse of isUnderMarkedTag: here the row's path is the prefix, and an entry equal to it is
// not counted.
int syncedInside(const QString& path, const QStringList& sync) {
    const QStringList rowPath = tagPath(path);
    return int(std::count_if(sync.begin(), sync.end(),
                             [&](const QString& entry) { return isProperPrefix(rowPath, tagPath(entry)); }));
}

} // namespace quillby
