#pragma once

#include "bear/SaveLookAhead.h"

#include <memory>
#include <mutex>

namespace quillby {

// Lets a test see how far a look-ahead's worker went, even after the look-ahead is gone.
class SaveLookAheadTestPeer {
public:
    // The number of digests the worker has made so far, kept up to date until it has ended. Read it only
    // once the look-ahead is gone.
    static std::shared_ptr<size_t> countMade(SaveLookAhead& ahead) {
        auto count = std::make_shared<size_t>(0);
        std::lock_guard lock(ahead.guard);
        for (const SaveLookAhead::Slot& slot : ahead.made)
            *count += slot.done ? 1 : 0;
        ahead.madeHook = [count](size_t) { ++*count; };
        return count;
    }
};

} // namespace quillby
