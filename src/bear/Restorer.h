#pragma once

#include "bear/BearRecords.h"
#include "bear/BearTool.h"
#include "bear/RestoreOutcome.h"
#include "store/HistoryRecords.h"
#include "store/HistoryStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quillby {

// Writes saved versions back into Bear: restores a version into its note, or puts a note that left Bear
// back. Built for one call; it blocks its thread (never the main thread) for every Bear call and save pass,
// and takes the history's lock only for each history call, so the Saver may save between its steps.
struct Restorer {
    std::shared_ptr<HistoryStore> store;
    std::shared_ptr<BearWriting> bear;
    // One full save pass; true when the history is then level with Bear.
    std::function<bool()> saveNow;
    // The ids of Bear's notes that are not permanently deleted; may throw.
    std::function<std::set<QString>()> noteIDsInBear;
    // The encrypted data of those of the given notes that Bear holds locked (BearLibrary::lockedNoteData);
    // may throw.
    std::function<std::map<QString, std::optional<QByteArray>>(const std::set<QString>&)> lockedNotesInBear;
    // How long a locked import waits for Bear's new note, in seconds.
    double importPatience = 15.0;

    // Never throw: every error becomes a failure.
    RestoreOutcome restore(int64_t versionID) const;
    RestoreOutcome putBack(int64_t versionID) const;

private:
    friend class RestorerTestPeer;

    // The steps of restore and put back; these may throw.
    RestoreOutcome restoreInPlace(const VersionContent& content, const QString& text) const;
    std::vector<SavedAttachment> missingAttachments(const VersionContent& content,
                                                    const QString& noteID) const;
    // The file names not back in Bear; never throws.
    QStringList readdAttachments(const VersionContent& content, const QString& noteID,
                                 const QString& text) const;
    RestoreOutcome untrashAndRestore(const VersionContent& content) const;
    RestoreOutcome putBackAsNewNote(const VersionContent& content) const;
    // Hands the locked copy to Bear as a text bundle and answers the ids of the new locked notes that
    // appeared in Bear within importPatience, none when none did. New notes that are not locked are someone
    // else's and passed over; of several new locked notes, those that hold the copy's data win.
    std::set<QString> importLockedCopy(const VersionContent& content, const LockedCopy& locked) const;
    // Those of the added notes that may be the import of `locked`.
    std::set<QString> lockedAmong(const std::set<QString>& added, const LockedCopy& locked) const;
};

inline const QString missingVersionText = QStringLiteral("That version is no longer in the history.");

// What an error that ends a restore or put back stands for.
RestoreFailure restoreFailure(const std::exception& error);

// The "info.json" of the text bundle that gives a locked version back to Bear as a new locked note.
QByteArray lockedBundleInfo(const VersionContent& content, const LockedCopy& locked);

// Texts, hashes and file names are the same when they are canonically equivalent.
bool sameText(const QString& a, const QString& b);

} // namespace quillby
