/*
 * Builds the rows of the tag tree and of the flat lists, and answers where a path lies relative to
 * the marked entries. SortedTagTree does the costly part once: it expands the tags into their
 * ancestors, sorts the paths and records each one's parent. Its rows method then only filters that
 * vector, relying on parents standing at lower indexes. Both sort orders end in unitsPrecede,
 * while the questions about marks compare component lists from tagPath.
 */
#include "cloud/TagTree.h"

#include "cloud/TagPath.h"
#include "ui/UnicodeText.h"

#include <QHash>
#include <algorithm>

namespace quillby {

namespace {

// UTF-16 units reordered so that comparing them compares code points: surrogates, which stand for
// U+10000 and above, move up past U+E000 to U+FFFF.
char16_t codePointRank(char16_t unit) {
    // U+E000 to U+FFFF move down to 0xD800 to 0xF7FF, and surrogates up to 0xF800 to 0xFFFF. So
    // U+FF5E, ranked 0xF75E, sorts before U+1F600, whose first unit 0xD83D ranks 0xF83D.
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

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

// Component by component in plain order, the shorter list first when one holds the other; the
// components are in canonical form.
bool componentsPrecede(const QStringList& x, const QStringList& y) {
    const qsizetype shorter = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        // Comparing whole path strings would sort "-" (U+002D) before "/" (U+002F) and put "a-b"
        // between "a" and "a/b", breaking the unbroken run of descendants that the SortedTagTree
        // constructor relies on.
        if (x[i] != y[i])
            return unitsPrecede(x[i], y[i]);
    }
    return x.size() < y.size();
}

bool isProperPrefix(const QStringList& prefix, const QStringList& path) {
    // An empty prefix is refused: an entry such as "/" has no components and would otherwise lie
    // above every path.
    return !prefix.isEmpty() && path.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), path.begin());
}

} // namespace

bool plainPrecedes(const QString& a, const QString& b) {
    const QString x = isCanonicalForm(a) ? a : canonicalForm(a);
    const QString y = isCanonicalForm(b) ? b : canonicalForm(b);
    return unitsPrecede(x, y);
}

QString normalizeTagSearch(const QString& text) {
    QStringView query = trimmedWhiteSpace(text);
    while (!query.isEmpty() && query.front() == u'#')
        query = query.mid(1);
    while (!query.isEmpty() && query.back() == u'#')
        query.chop(1);
    return canonicalForm(query.toString().toLower());
}

bool tagPathPrecedes(const QString& a, const QString& b) {
    return componentsPrecede(canonicalForm(a).split(u'/', Qt::SkipEmptyParts),
                             canonicalForm(b).split(u'/', Qt::SkipEmptyParts));
}

SortedTagTree::SortedTagTree(const QStringList& tags) {
    // Each path once, with its components cut once for the sort.
    QHash<QString, QStringList> collected;
    for (const QString& tag : tags) {
        const QStringList components = tagPath(tag);
        // "a/b/c" adds "a", "a/b" and "a/b/c", and the hash keeps a path shared by several tags
        // once. A tag without components adds nothing.
        for (qsizetype length = 1; length <= components.size(); ++length) {
            const QStringList head = components.first(length);
            collected.insert(head.join(u'/'), head);
        }
    }
    std::vector<std::pair<QString, QStringList>> sorted(collected.keyValueBegin(), collected.keyValueEnd());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return componentsPrecede(a.second, b.second); });

    whole.reserve(sorted.size());
    parents.reserve(sorted.size());
    // In tree order a path's descendants follow it directly: the last path of each depth on the way down
    // is the parent of the next one deeper.
    std::vector<qsizetype> lastAt;
    for (auto& [path, components] : sorted) {
        const int depth = int(components.size()) - 1;
        // Drops the paths of finished branches. After "a", "a/b", "a/b/c" comes "a-b" with depth
        // 0: lastAt is emptied and the parent is -1. The resize never grows the vector, because
        // all ancestors of a path were collected and sort before it.
        lastAt.resize(size_t(depth));
        const qsizetype parent = depth == 0 ? -1 : lastAt.back();
        if (parent >= 0)
            whole[size_t(parent)].hasInside = true;
        parents.push_back(parent);
        lastAt.push_back(qsizetype(whole.size()));
        whole.push_back({std::move(path), depth, false});
    }
}

std::vector<TagRow> SortedTagTree::rows(const QSet<QString>& open, const QString& search) const {
    const QString query = normalizeTagSearch(search);
    // Parents stand before their children, so one pass forward decides each path from its parent.
    std::vector<char> taken(whole.size(), 0);
    if (!query.isEmpty()) {
        // The matches and every ancestor of them.
        for (size_t i = 0; i < whole.size(); ++i) {
            if (!whole[i].path.contains(query))
                continue;
            // The climb can end at the first path already taken, since its ancestors were taken
            // along with it.
            for (qsizetype at = qsizetype(i); at >= 0 && !taken[size_t(at)]; at = parents[size_t(at)])
                taken[size_t(at)] = 1;
        }
    } else {
        for (size_t i = 0; i < whole.size(); ++i) {
            const qsizetype parent = parents[i];
            // A closed branch hides everything below it, open branches included: with "a/b" open
            // but "a" closed, "a/b" is not taken, so neither is "a/b/c".
            taken[i] = parent < 0 || (taken[size_t(parent)] && open.contains(whole[size_t(parent)].path));
        }
    }
    std::vector<TagRow> rows;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (taken[i])
            rows.push_back(whole[i]);
    }
    return rows;
}

std::vector<TagRow> tagTree(const QStringList& tags, const QSet<QString>& open, const QString& search) {
    return SortedTagTree(tags).rows(open, search);
}

std::vector<TagRow> flatTagRows(const QStringList& list, const QString& search) {
    const QString query = normalizeTagSearch(search);
    QSet<QString> entries;
    for (const QString& entry : list) {
        const QString lowered = canonicalForm(entry.toLower());
        // Every string contains the empty query, so without a search all entries stay.
        if (lowered.contains(query))
            entries.insert(lowered);
    }
    std::vector<QString> sorted(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end(), plainPrecedes);
    std::vector<TagRow> rows;
    rows.reserve(sorted.size());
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

int syncedInside(const QString& path, const QStringList& sync) {
    const QStringList rowPath = tagPath(path);
    // The prefix runs the other way than in isUnderMarkedTag: for the path "a", the entries "a",
    // "a/b" and "a/b/c" give 2.
    return int(std::count_if(sync.begin(), sync.end(),
                             [&](const QString& entry) { return isProperPrefix(rowPath, tagPath(entry)); }));
}

} // namespace quillby
