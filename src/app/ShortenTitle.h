#pragma once

#include <QString>

namespace quillby {

// The title on one line, cut to `limit` user-perceived characters: its lines joined with one space, and a
// longer text's first limit - 1 characters, blanks trimmed, followed by "…". Any thread.
QString shortenTitle(const QString& title, int limit);

} // namespace quillby
