#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <sys/types.h>
#include <utility>

namespace quillby {

class PlatformError;

// Descriptor-level file work: the one place where the program opens, reads, writes, syncs and renames
// files through POSIX calls. Every failure is a PlatformError of the POSIX domain whose message says what
// was being done with which path. Nothing here keeps state but the faults a test sets; every function
// may run on any thread.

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

// Opens the regular file at `path`, which lies below the folder `root`, as openRegularFile opens it, but
// walking down from a descriptor of `root` one component at a time and never through a link, so that no
// link, whenever it is put in place, leads the open out of `root`. A link met on the way is resolved once:
// when it leads to a place inside `root`, that place is walked to in the same way. Absent when nothing is
// at the path or what is there is not a regular file. Throws the POSIX PlatformError ELOOP, naming the
// path, when a link leads out of `root` or the way holds a link again after it was resolved; EINVAL when
// `path` does not lie below `root`; and every other failure of the open.
std::optional<FileDescriptor> openRegularFileBelow(const QString& root, const QString& path);

// Opens a file of our own for reading. Throws, naming `path`.
FileDescriptor openForReading(const QString& path);

// Opens and closes at once; errno when the open fails, else 0. Never for a database one of our connections
// may have open: closing any descriptor of a file drops every POSIX lock this process holds on it, SQLite's
// too.
int openError(const QString& path);

// Whether the file could be opened for reading, without opening it (so without the hazard of openError);
// errno when not, else 0.
int readAccessError(const QString& path);

// The first part of `path`, from the top down, that this process may not get through: a folder it may not
// open (search), or the last part when it may not read it. Absent when none is in the way.
struct BlockedPart {
    QString path;
    bool isFolder = false;
};
std::optional<BlockedPart> firstBlockedPart(const QString& path);

// Creates a new file for writing, readable by the user only; fails when something is at the path. Throws.
FileDescriptor createNewFile(const QString& path);

// Reads up to `size` bytes, retrying interrupted calls; 0 at the end of the file. Throws, naming `path`.
size_t readSome(const FileDescriptor& file, char* buffer, size_t size, const QString& path);

// Writes all `size` bytes, retrying interrupted and short writes. Throws, naming `path`.
void writeAll(const FileDescriptor& file, const char* bytes, size_t size, const QString& path);

// Puts a written file's bytes on disk and closes it; either failing may mean lost writes. Throws.
void syncAndClose(FileDescriptor& file, const QString& path);

// Copies the open file `source` (read from where it stands to its end; `sourcePath` names it in errors)
// into a new file at `destination` in pieces of 1 MiB, syncs the copy and answers the SHA-256 of the bytes
// copied. Absent, with nothing left at `destination`, when `source` cannot be read; that failure goes to
// `sourceFailed`. Every failure on the destination's side throws.
std::optional<QByteArray> copyFileWithDigest(const FileDescriptor& source, const QString& sourcePath,
                                             const QString& destination,
                                             const std::function<void(const PlatformError&)>& sourceFailed);
// The same for the regular file at `source`, opened as openRegularFile opens it. Also absent when no
// regular file is there or it cannot be opened; a failure to open goes to `sourceFailed` too.
std::optional<QByteArray> copyFileWithDigest(const QString& source, const QString& destination,
                                             const std::function<void(const PlatformError&)>& sourceFailed);

// The whole file at a path, read into memory, never mapped: a mapped file that another program truncates
// takes the reader down. Only a regular file is read, never through a link at its last component. Throws
// the POSIX PlatformError when it cannot be read: ENOENT when nothing is there, EINVAL for anything else in
// its place, EFBIG when it holds more than `limit` bytes (what a caller can keep in memory, whatever size it
// was told the file has). Blocks the calling thread.
QByteArray readWholeFile(const QString& path, qint64 limit = std::numeric_limits<qint64>::max());
// The same of a file already open, read from where it stands; `path` names it in errors.
QByteArray readWholeFile(const FileDescriptor& file, const QString& path, qint64 limit);

// Whether something is at the path, following links: a link that leads nowhere is nothing.
bool fileExists(const QString& path);

// The absolute path with every link and "." or ".." resolved; empty when nothing is there.
QString canonicalPath(const QString& path);

// Gives the file at `from` the name `to`, replacing what is there. Syncing the folder (syncFolder) makes
// the new name survive a power loss. Throws, naming `to`.
void renameFile(const QString& from, const QString& to);

// For tests: while set, a write whose path `fault` answers with an errno fails with that errno, as if the
// system had refused it. An empty function, or 0 for a path, lets writes through.
void setWriteFault(std::function<int(const QString& path)> fault);

// For tests: while set, opening or probing for reading (openRegularFile, openRegularFileBelow,
// openForReading, openError, readAccessError) a path that `fault` answers with an errno fails with that
// errno, as a file the user may not read does. An empty function, or 0 for a path, lets reads through.
void setReadFault(std::function<int(const QString& path)> fault);

// A file being written under a temporary name, removed on every way out unless kept (after it was moved
// into place, there is nothing left to remove).
class TemporaryFile {
public:
    explicit TemporaryFile(QString path) : path(std::move(path)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void keep() { kept = true; }
    const QString path;

private:
    bool kept = false;
};

// Removes the folder and all it holds on every way out.
class TemporaryFolder {
public:
    explicit TemporaryFolder(QString path) : path(std::move(path)) {}
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const QString path;
};

// Writes `bytes` as the whole content of the file at `path`, made or emptied first. Throws EIO, naming
// `path`.
void writeWholeFile(const QString& path, const QByteArray& bytes);

// Creates the folder and any missing parents; answers whether it could.
bool makeFolderPath(const QString& path);

// The path with every link and "." or ".." resolved, when it lies strictly inside `root` with `root`'s
// links resolved too; absent when it leads out of `root`, or either cannot be resolved.
std::optional<QString> realPathInside(const QString& path, const QString& root);

// Creates a folder readable by the user only; one already at the path is left as it is. Throws.
void createPrivateFolder(const QString& path);

// Creates `path` and any missing parents; the folders this creates itself are private to the user. One
// already at the path is left as it is. Throws, also when what is at the path is not a folder.
void makePrivateFolder(const QString& path);

// Removes every entry of `folder` whose name starts with `prefix`, hidden ones too; one that cannot be
// removed stays, silently.
void removeEntriesStartingWith(const QString& folder, const QString& prefix);

// Makes a folder's entries durable: after a rename into it, the new name survives a power loss. Throws.
void syncFolder(const QString& folder);

} // namespace quillby
