#pragma once

#include "cloud/CloudChoice.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace quillby {

// The rows of the tag list, made from Bear's tags and the choice. Pure functions on texts, without state;
// callable on any thread.

// One row: a tree path (or, in the flat lists, a lowercased choice entry), the number of "/" in it, and
// whether another path of the whole tree lies under it. A row is identified by its path.
struct TagRow {
    QString path;
    int depth = 0;
    bool hasInside = false;
    bool operator==(const TagRow&) const = default;
};

// Whether a sorts before b by Unicode code points after canonical normalisation, not by UTF-16 units (which
// would put characters beyond the basic plane before U+E000 to U+FFFF). Not locale-aware; case counts.
bool plainPrecedes(const QString& a, const QString& b);

// The query of a search field's text: blanks and tabs trimmed from both ends, then "#" from both ends,
// lowercased and in canonical form. "# work" gives " work".
QString normalizeTagSearch(const QString& text);

// The tree's order: component by component in plain order, a parent before its descendants, so "a", "a/b",
// "a/b/c", "a-b".
bool tagPathPrecedes(const QString& a, const QString& b);

// Every path of a set of tags and all their ancestors, sorted once in tree order, so that narrowing it to
// the open branches or to a search's matches sorts nothing again. Immutable; any thread.
class SortedTagTree {
public:
    SortedTagTree() = default;
    explicit SortedTagTree(const QStringList& tags);

    // With a search, the matching paths and their ancestors, else the paths whose ancestors are all open.
    std::vector<TagRow> rows(const QSet<QString>& open, const QString& search) const;

private:
    std::vector<TagRow> whole;
    // Where each path's parent stands in `whole`; -1 for a top-level path.
    std::vector<qsizetype> parents;
};

// The rows of a tree made for this one call.
std::vector<TagRow> tagTree(const QStringList& tags, const QSet<QString>& open, const QString& search);

// One row per entry lowercased (entries equal then count once), not cut into components, those containing
// the search, in plain order.
std::vector<TagRow> flatTagRows(const QStringList& list, const QString& search);

// "#" and the whole path at depth 0, else the path's last component.
QString tagRowName(const QString& path, int depth);

// Whether an entry of the mark's list is a tag the path lies under (the path's own entry does not count).
// Compared as tag paths, as the notes are when they are caught.
bool isUnderMarkedTag(const QString& path, CloudMark mark, const CloudChoice& choice);

// How many entries of the sync list lie under the path; an entry listed twice counts twice.
int syncedInside(const QString& path, const QStringList& sync);

} // namespace quillby
