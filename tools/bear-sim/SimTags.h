#pragma once

#include "store/SQLiteConnection.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillby {

// Core Data's entity number of Bear's tags.
inline constexpr int64_t tagEntity = 13;

// The tags a note's text carries, as Bear reads them: "#tag", "#two words#" and nested "#a/b", each
// starting the text or following white space; a "#" before a blank or another "#" is a heading mark. Each
// title once, in the order of first mention.
QStringList tagsInText(const QString& text);

// How a text mentions a tag: "#" + tag, closed by another "#" when the tag holds a blank.
QString tagMention(const QString& tag);

// Links the note to one tag row per title, replacing its links: a title is found by exact comparison or
// added; a null title always gets a row of its own. Runs inside the caller's transaction when there is one.
void linkTags(SQLiteConnection& db, int64_t noteKey, const std::vector<std::optional<QString>>& titles,
              double bearNow);

// The titles of the note's tag rows in row order.
std::vector<std::optional<QString>> linkedTags(SQLiteConnection& db, int64_t noteKey);

// Gives every row of that exact title another one, as Bear's tag list renames a tag.
void renameTagRows(SQLiteConnection& db, const QString& from, const QString& to);

} // namespace quillby
