#pragma once

#include <QString>

namespace quillby {

// The two statements every save pass runs over the whole of Bear's database: the access check's count of
// notes and the change scan's signature query. Internal to the Bear link; the Saver's benchmark times
// them bare to show what a pass cannot go below.
extern const QString noteCountQuery;
extern const QString signatureQuery;

} // namespace quillby
