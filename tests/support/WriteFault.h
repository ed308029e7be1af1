#pragma once

#include "platform/Files.h"

#include <QString>

namespace quillby::test {

// Makes every write under `folder` fail with `error`, as a full or failing disk would, for as long as it
// lives.
class WriteFault {
public:
    WriteFault(const QString& folder, int error) {
        setWriteFault([=](const QString& path) { return path.startsWith(folder) ? error : 0; });
    }
    ~WriteFault() { setWriteFault({}); }
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;
};

} // namespace quillby::test
