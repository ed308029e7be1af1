/*
 * Asks the system for a file's attributes, a volume's free space and a steady clock, and answers
 * failed file queries with empty values instead of throwing.
 */
#include "FileAttributes.h"

#include "Files.h"

#include <QFile>
#include <chrono>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quillby {

namespace {

FileAttributes attributesOf(const struct stat& info) {
    // Widened before multiplying, to hold nanoseconds: 2 s and 5 ns give 2000000005.
    return {int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, int64_t(info.st_size),
            uint64_t(info.st_ino)};
}

} // namespace

FileAttributes fileAttributes(const QString& path) {
    struct stat info {};
    // Follows symbolic links, so the attributes are those of the target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return attributesOf(info);
}

FileAttributes fileAttributes(const FileDescriptor& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return {};
    return attributesOf(info);
}

std::optional<uint64_t> availableCapacity(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace quillby
