#pragma once

#include "bear/BearRecords.h"
#include "store/HistoryStore.h"

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillby {

// Makes the digests of a batch's notes on a worker thread a few notes ahead of the saves that use them,
// so that hashing and compressing one note, and copying its attachment files, overlaps the disk waits of
// the commit before it. The saves themselves stay on the caller's thread, in order.
//
// Threads: made, asked and destroyed on one thread (the Saver's queue). The worker reads only `notes`
// (which must outlive this object) and writes only `made` under `guard`, besides the temporary copies it
// makes in `attachmentsFolder` (copyAttachmentAhead); it never touches the history's database, and it
// has ended when the destructor returns.
class SaveLookAhead {
public:
    // How many digests may wait ahead of the save: enough to cover one commit, few enough to keep
    // memory small.
    static constexpr size_t window = 4;

    // `withText[i]`: whether the compressed text of note i is worth making ahead; `withCopies[i]`: whether
    // its attachment files are (a note the history does not hold yet has no copies to reuse).
    SaveLookAhead(const std::vector<std::pair<BearNote, QString>>& notes, std::vector<bool> withText,
                  std::vector<bool> withCopies = {}, QString attachmentsFolder = {});
    ~SaveLookAhead();
    SaveLookAhead(const SaveLookAhead&) = delete;
    SaveLookAhead& operator=(const SaveLookAhead&) = delete;

    // The digest of note `index`; indexes are asked in ascending order, each once.
    NoteDigest take(size_t index);

private:
    friend class SaveLookAheadTestPeer;

    void work();

    const std::vector<std::pair<BearNote, QString>>& notes;
    const std::vector<bool> withText;
    const std::vector<bool> withCopies;
    const QString attachmentsFolder;
    std::mutex guard;
    std::condition_variable changed;
    struct Slot {
        bool done = false;
        // Absent when making it failed; the save then makes it itself and meets the error there.
        std::optional<NoteDigest> digest;
    };
    // Guarded by `guard`.
    std::vector<Slot> made;
    size_t taken = 0;
    bool stopping = false;
    // For tests: told, on the worker's thread, the index of each digest it has made.
    std::function<void(size_t index)> madeHook;
    std::thread worker;
};

} // namespace quillby
