#pragma once

#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillby {

// An exclusive lock on one file, held while the object lives: flock on a descriptor of its own, so it keeps
// out every other holder, in this process or another, whatever path led each of them to the file. The
// descriptor is never handed to a child, and the system lets the lock go when the process ends, however it
// ends. Move-only; used by one thread at a time.
class FileLock {
public:
    // Opens the file at `path` (made, readable by the user only, when missing; never through a link at its
    // last part) and takes the lock without waiting. Absent when another holder has it. Throws
    // PlatformError.
    static std::optional<FileLock> tryTake(const QString& path);

    // Replaces the file's text: a word from the holder to those it keeps out, who read it with
    // readWholeFile. A reader may meet the text half written; it can tell by an ending the text gives
    // itself. Throws PlatformError.
    void write(const QByteArray& text);

    const QString& path() const { return filePath; }

private:
    FileLock(QString path, FileDescriptor file) : filePath(std::move(path)), file(std::move(file)) {}

    QString filePath;
    FileDescriptor file;
};

} // namespace quillby
