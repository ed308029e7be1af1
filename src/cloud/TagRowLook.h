#pragma once

#include "cloud/CloudChoice.h"
#include "cloud/TagTree.h"

#include <QSet>
#include <QString>
#include <optional>

namespace quillby {

// The segments of the tag list.
enum class TagView { all, sync, excluded };

// What one row of the tag list shows, worked out from its row, the choice and the list's state on each
// redraw. Pure; any thread.
struct TagRowLook {
    // A Sync or Exclude slot: a text in place of the button, or the button.
    struct Slot {
        std::optional<QString> text;
        bool on = false;
        bool enabled = true;
        double opacity = 1.0;
        QString accessibleName;
        bool operator==(const Slot&) const = default;
    };

    std::optional<CloudMark> mark;
    // Only in the All segment; invisible but keeping its width without anything inside.
    bool chevronShown = false;
    bool chevronVisible = false;
    bool chevronEnabled = false;
    bool chevronDown = false;
    QString chevronName;
    QString name;
    bool nameBold = false;
    bool dimmed = false;
    std::optional<QString> count;
    Slot sync;
    Slot exclude;
};

// Whether the search text makes a query: "#" alone narrows nothing, so it is no search either, and the
// chevrons show the branches as they are.
bool isSearchingTags(const QString& search);

TagRowLook tagRowLook(const TagRow& row, const CloudChoice& choice, const QSet<QString>& open, bool searching,
                      TagView showing);

// The mark a click on a button sets: none when the button was on, else the button's kind.
std::optional<CloudMark> markAfterTap(bool on, CloudMark kind);

// The open set in its stored form: sorted in plain order, one path a line, no line feed at the end.
QString openTagsText(const QSet<QString>& open);
// Cut at line feeds, empty pieces dropped.
QSet<QString> openTagsSet(const QString& text);

} // namespace quillby
