#pragma once

#include <QString>
#include <QStringList>

namespace quillby {

// A tag as a path: lowercased by Unicode's full mapping whatever the locale, in canonical form, cut at
// "/" with empty components dropped. Bear's "a//b" and "/a" are the paths of "a/b" and "a".
QStringList tagPath(const QString& tag);

// Whether any of the tags names an entry of the list or lies under one, comparing their paths. An entry
// or tag without a component, such as "" or "/", names nothing.
bool tagMatches(const QStringList& list, const QStringList& tags);

} // namespace quillby
