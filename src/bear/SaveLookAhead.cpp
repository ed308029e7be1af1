/*
 * A worker thread fills one slot per note in index order, and take waits for its slot, empties it
 * and moves the window forward. Slots, taken and stopping share one mutex, and one condition
 * variable wakes both sides.
 */
#include "SaveLookAhead.h"

namespace quillby {

SaveLookAhead::SaveLookAhead(const std::vector<std::pair<BearNote, QString>>& notes,
                             std::vector<bool> withText, std::vector<bool> withCopies,
                             QString attachmentsFolder)
    : notes(notes), withText(std::move(withText)), withCopies(std::move(withCopies)),
      attachmentsFolder(std::move(attachmentsFolder)), made(notes.size()) {
    // Started last, because work reads the other members at once.
    worker = std::thread([this] { work(); });
}

SaveLookAhead::~SaveLookAhead() {
    {
        std::lock_guard lock(guard);
        // Set under the lock so the worker cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void SaveLookAhead::work() {
    for (size_t index = 0; index < notes.size(); ++index) {
        {
            std::unique_lock lock(guard);
            // With a window of 4 and nothing taken, indexes 0 to 3 are made; index 4 waits until
            // take(0) sets taken to 1.
            changed.wait(lock, [&] { return stopping || index < taken + window; });
            if (stopping)
                return;
        }
        std::optional<NoteDigest> digest;
        try {
            digest = noteDigest(notes[index].first, index < withText.size() && withText[index]);
        } catch (...) {
        }
        if (digest && index < withCopies.size() && withCopies[index]) {
            for (const BearFile& file : notes[index].first.files)
                digest->copies.push_back(copyAttachmentAhead(file, attachmentsFolder));
        }
        {
            std::lock_guard lock(guard);
            // A slot is marked done even without a digest, or take would wait forever.
            made[index] = Slot{true, std::move(digest)};
            if (madeHook)
                madeHook(index);
        }
        changed.notify_all();
    }
}

NoteDigest SaveLookAhead::take(size_t index) {
    std::optional<NoteDigest> digest;
    {
        std::unique_lock lock(guard);
        changed.wait(lock, [&] { return made[index].done; });
        digest = std::exchange(made[index].digest, std::nullopt);
        taken = index + 1;
    }
    changed.notify_all();
    // Making the digest again on the caller's thread lets a repeated error reach the caller.
    if (!digest)
        return noteDigest(notes[index].first, false);
    return std::move(*digest);
}

} // namespace quillby
