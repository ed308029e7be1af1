#pragma once

#include "bear/Restorer.h"
#include "bear/Saver.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quillby {

// A fresh Restorer on the Saver's history, writing with Bear's tool; nothing, after a line in the system
// log, when the history cannot be opened.
std::optional<Restorer> makeRestorer(const std::shared_ptr<Saver>& saver);

using RestoreOperation = RestoreOutcome (Restorer::*)(int64_t versionID) const;

// Runs restore or put back with a fresh Restorer on the calling thread, which it blocks throughout; never
// on the main thread or the Saver's queue.
RestoreOutcome withRestorer(const std::shared_ptr<Saver>& saver, int64_t versionID,
                            RestoreOperation operation);

} // namespace quillby
