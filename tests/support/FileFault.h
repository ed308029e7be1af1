#pragma once

#include "platform/Files.h"

#include <QString>
#include <functional>

namespace quillby::test {

// Makes every write, or every open for reading, under `folder` fail with `error`, as a full or failing
// disk or a file the user may not read would, for as long as it lives.
template <void (*set)(std::function<int(const QString& path)>)> class FileFault {
public:
    FileFault(const QString& folder, int error) {
        set([=](const QString& path) { return path.startsWith(folder) ? error : 0; });
    }
    ~FileFault() { set({}); }
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;
};

using WriteFault = FileFault<setWriteFault>;
using ReadFault = FileFault<setReadFault>;

} // namespace quillby::test
