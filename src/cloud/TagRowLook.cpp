/*
 * Works out the look of one tag row from the choice's marks, the open branches and the search
 * state, and converts the open set to text and back. tagRowLook asks the tag tree helpers which
 * marks lie above the row and how many synced entries lie below it, then settles the chevron, the
 * count and the two slots from those answers.
 */
#include "cloud/TagRowLook.h"

#include <algorithm>

namespace quillby {

bool isSearchingTags(const QString& search) {
    return !normalizeTagSearch(search).isEmpty();
}

TagRowLook tagRowLook(const TagRow& row, const CloudChoice& choice, const QSet<QString>& open, bool searching,
                      TagView showing) {
    TagRowLook look;
    look.mark = choice.markFor(row.path);
    const bool underSync = isUnderMarkedTag(row.path, CloudMark::sync, choice);
    const bool underExcluded = isUnderMarkedTag(row.path, CloudMark::exclude, choice);
    const bool isOpen = open.contains(row.path);
    const int inside = syncedInside(row.path, choice.sync);
    look.dimmed = underExcluded || look.mark == CloudMark::exclude;
    look.name = tagRowName(row.path, row.depth);

    look.chevronShown = showing == TagView::all;
    look.chevronVisible = row.hasInside;
    look.chevronEnabled = row.hasInside && !searching;
    // A search shows matches in closed branches too, so meanwhile the chevron points down and is
    // disabled, though its name still follows the open set.
    look.chevronDown = isOpen || searching;
    look.chevronName = (isOpen ? QStringLiteral("Close ") : QStringLiteral("Open ")) + look.name;

    look.nameBold = look.mark == CloudMark::sync;
    if (inside > 0 && !isOpen && !searching && look.mark != CloudMark::sync && showing == TagView::all)
        look.count = inside == 1 ? QStringLiteral("1 tag inside syncs")
                                 : QString::number(inside) + QStringLiteral(" tags inside sync");

    // An inherited mark replaces the button with text unless the row carries that same mark
    // itself. A row marked exclude under a synced tag thus shows "Synced" beside an Exclude button
    // that is on.
    if (underSync && look.mark != CloudMark::sync) {
        look.sync.text = QStringLiteral("Synced");
    } else {
        look.sync.on = look.mark == CloudMark::sync;
        look.sync.enabled = !underExcluded;
        look.sync.opacity = underExcluded ? 0.4 : 1.0;
        look.sync.accessibleName = QStringLiteral("Sync #") + row.path;
    }
    if (underExcluded && look.mark != CloudMark::exclude) {
        look.exclude.text = QStringLiteral("Excluded");
    } else {
        look.exclude.on = look.mark == CloudMark::exclude;
        look.exclude.accessibleName = QStringLiteral("Exclude #") + row.path;
    }
    return look;
}

std::optional<CloudMark> markAfterTap(bool on, CloudMark kind) {
    if (on)
        return std::nullopt;
    return kind;
}

QString openTagsText(const QSet<QString>& open) {
    QStringList paths(open.begin(), open.end());
    // openTagsSet drops empty pieces, so an empty path could not come back from the text.
    paths.removeAll(QString());
    std::sort(paths.begin(), paths.end(), plainPrecedes);
    return paths.join(u'\n');
}

QSet<QString> openTagsSet(const QString& text) {
    const QStringList pieces = text.split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(pieces.begin(), pieces.end());
}

} // namespace quillby
