#pragma once

#include "platform/FileLock.h"

#include <QString>
#include <memory>
#include <optional>

namespace quillby {

// The lock that makes one program at a time the keeper of a history folder, whatever its environment: an
// exclusive FileLock on "running.lock" in the folder, reached through the folder's canonical path, so that
// every way to the folder (a link on the way, another data folder or runtime folder) meets the one lock.
// Its holder leaves a word in it for the starts it keeps out: where it listens for them. Leftovers of
// attachment copies go only under it, since a copy under way belongs to its holder.
//
// Threads: any. The list of the locks this process holds is guarded by a mutex of its own.
class HistoryLock {
public:
    static inline const QString fileName = QStringLiteral("running.lock");

    // Makes the folder when missing and takes its lock without waiting; null when another holder has it,
    // in another process or in this one. Throws PlatformError.
    static std::shared_ptr<HistoryLock> take(const QString& folder);
    // The lock of `folder` that this process holds; null when it holds none.
    static std::shared_ptr<HistoryLock> heldHere(const QString& folder);

    // Leaves `word` (one line) for the starts that this lock keeps out. Throws PlatformError.
    void leaveWord(const QString& word);
    // The word that the holder of `folder`'s lock left; absent when there is none, or not all of it yet.
    static std::optional<QString> holderWord(const QString& folder);

    explicit HistoryLock(FileLock file) : file(std::move(file)) {}

private:
    FileLock file;
};

} // namespace quillby
