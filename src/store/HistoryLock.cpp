/*
 * Pairs an exclusive lock file in the history folder with a table of the locks this process holds,
 * keyed by canonical path. take fills the table, and heldHere answers from it without touching the
 * lock file. The holder's word travels through the lock file itself: leaveWord writes it with a
 * newline at its end, and holderWord reads it without taking the lock.
 */
#include "HistoryLock.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <map>
#include <mutex>

namespace quillby {

namespace {

constexpr qint64 wordLimit = 4096;

std::mutex heldLock;
// The locks this process holds, by their canonical path; guarded by heldLock.
std::map<QString, std::weak_ptr<HistoryLock>> held;

QString lockPath(const QString& folder) {
    const QString canonical = canonicalPath(folder);
    return canonical.isEmpty() ? QString() : joinPath(canonical, HistoryLock::fileName);
}

} // namespace

std::shared_ptr<HistoryLock> HistoryLock::take(const QString& folder) {
    makePrivateFolder(folder);
    const QString path = lockPath(folder);
    std::optional<FileLock> file = FileLock::tryTake(path);
    if (!file)
        return nullptr;
    // The word of an earlier holder leads nowhere now.
    file->write({});
    auto lock = std::make_shared<HistoryLock>(std::move(*file));
    std::lock_guard guard(heldLock);
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    // Held weakly: the table keeps no lock alive, so a lock goes when its last owner elsewhere
    // drops it.
    held[path] = lock;
    return lock;
}

std::shared_ptr<HistoryLock> HistoryLock::heldHere(const QString& folder) {
    const QString path = lockPath(folder);
    std::lock_guard guard(heldLock);
    const auto found = held.find(path);
    return found == held.end() ? nullptr : found->second.lock();
}

void HistoryLock::leaveWord(const QString& word) {
    file.write(word.toUtf8() + '\n');
}

std::optional<QString> HistoryLock::holderWord(const QString& folder) {
    const QString path = lockPath(folder);
    if (path.isEmpty())
        return std::nullopt;
    QByteArray text;
    try {
        text = readWholeFile(path, wordLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A word counts only when a single newline ends it: "a\n" reads as "a", while an empty file,
    // "a" cut short or two lines give none.
    if (!text.endsWith('\n') || text.count('\n') != 1)
        return std::nullopt;
    text.chop(1);
    return QString::fromUtf8(text);
}

} // namespace quillby
