#pragma once

#include "bear/Restorer.h"

namespace quillby {

// Lets a test run one step of a restore on its own.
class RestorerTestPeer {
public:
    static std::set<QString> importLockedCopy(const Restorer& restorer, const VersionContent& content,
                                              const LockedCopy& locked) {
        return restorer.importLockedCopy(content, locked);
    }
};

} // namespace quillby
