#pragma once

#include <QByteArray>
#include <QString>

namespace quillby {

// The whole file at a path, read into memory, never mapped: a mapped file that another program truncates
// takes the reader down. Only a regular file is read, never through a link at its last component. Throws
// the POSIX PlatformError when it cannot be read: ENOENT when nothing is there, EINVAL for anything else in
// its place. Blocks the calling thread.
QByteArray readWholeFile(const QString& path);

} // namespace quillby
