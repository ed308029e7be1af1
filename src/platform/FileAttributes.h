#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quillby {

class FileDescriptor;

// What stat tells of a file; any part that cannot be read is absent. Reading never fails.
struct FileAttributes {
    std::optional<int64_t> modifiedNanoseconds;
    std::optional<int64_t> size;
    std::optional<uint64_t> fileNumber;
    bool operator==(const FileAttributes&) const = default;
};

FileAttributes fileAttributes(const QString& path);
// The same of a file already open, whatever has since come to stand at its path.
FileAttributes fileAttributes(const FileDescriptor& file);

// Bytes available to the user on the volume that holds the path; absent when it cannot be read.
std::optional<uint64_t> availableCapacity(const QString& path);

// Seconds on a clock that never jumps, for measuring intervals.
double monotonicSeconds();

} // namespace quillby
