#pragma once

#include <QByteArray>
#include <QString>
#include <limits>

namespace quillby {

class FileDescriptor;

// The whole file at a path, read into memory, never mapped: a mapped file that another program truncates
// takes the reader down. Only a regular file is read, never through a link at its last component. Throws
// the POSIX PlatformError when it cannot be read: ENOENT when nothing is there, EINVAL for anything else in
// its place, EFBIG when it holds more than `limit` bytes (what a caller can keep in memory, whatever size it
// was told the file has). Blocks the calling thread.
QByteArray readWholeFile(const QString& path, qint64 limit = std::numeric_limits<qint64>::max());
// The same of a file already open, read from where it stands; `path` names it in errors.
QByteArray readWholeFile(const FileDescriptor& file, const QString& path, qint64 limit);

} // namespace quillby
