#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <sys/types.h>
#include <utility>

namespace quillby {

// Descriptor-level file work: the one place where the program opens, reads, syncs and renames files
// through POSIX calls. Every failure is a PlatformError of the POSIX domain whose message says what was
// being done with which path. Nothing here keeps state; every function may run on any thread.

// An open file descriptor, closed when it goes. Move-only.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    int release() { return std::exchange(fd, -1); }
    // Closes now and answers close's result (0, or -1 with errno set): for a written file a failure may be
    // the first sign of a lost write.
    int close();

private:
    int fd;
};

// Opens a file that belongs to another program (Bear's attachments) for reading, as a regular file only:
// a link at the last component is not followed, a FIFO or device does not block the open and no terminal
// becomes ours. Absent when nothing is at the path (or a folder on the way is missing) and when what is
// there is not a regular file: a link, folder, FIFO, socket or device. Throws for every other failure,
// such as permission denied.
std::optional<FileDescriptor> openRegularFile(const QString& path);

// Reads up to `size` bytes, retrying interrupted calls; 0 at the end of the file. Throws, naming `path`.
size_t readSome(const FileDescriptor& file, char* buffer, size_t size, const QString& path);

// The path with every link and "." or ".." resolved, when it lies strictly inside `root` with `root`'s
// links resolved too; absent when it leads out of `root`, or either cannot be resolved.
std::optional<QString> realPathInside(const QString& path, const QString& root);

// Makes a folder's entries durable: after a rename into it, the new name survives a power loss. Throws.
void syncFolder(const QString& folder);

} // namespace quillby
