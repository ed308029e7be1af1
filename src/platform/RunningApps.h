#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace quillby {

// The ids of the running processes whose executable lies inside a folder, such as an application bundle.
// Processes whose executable cannot be read (another user's) are left out; never fails.
std::vector<qint64> processesRunningFrom(const QString& folder);

} // namespace quillby
