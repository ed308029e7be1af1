#include "SaveLookAhead.h"
#include "Saver.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace quillby {

namespace {

// Reading Bear's database failed; ends the pass with bearUnreadable.
struct BearReadFailure {
    QString message;
};

// The history file at the store's path is no longer the one the store opened.
bool historyFileReplaced(const HistoryStore& store) {
    const auto number = fileAttributes(store.databasePath()).fileNumber;
    return !store.openedFileID || !number || *number != *store.openedFileID;
}

// One pass over Bear's changed notes, batch by batch, with the history's marks as they stand.
class Batches {
public:
    Batches(const Saver& saver, HistoryStore& store, bool fullCheck, const Saver::Progress& progress,
            SignatureCache& signatures)
        : saver(saver), store(store), progress(progress), fullCheck(fullCheck), signatures(signatures) {
        // Every pass queries Bear's signatures at least once; what the last pass read serves only for
        // its digests.
        signatures.forget();
        HistoryStore::PassRecords records = store.passRecords();
        firstSaveDone = records.firstSaveDone;
        marks = std::move(records.marks);
        lockedIDs = std::move(records.lockedIDs);
        lockGone = std::move(records.lockGone);
    }

    bool firstSaveDone = false;

    // Saves every changed note; answers the held notes of the last batch, the one that loaded nothing.
    std::vector<HeldNote> run() {
        for (;;) {
            ChangeScan scan = read();
            logPassedOver(scan.passedOver);
            for (const HeldNote& note : scan.lockGone)
                store.setLockGone(note.id, note.signs);
            settleGone(scan.gone);
            if (scan.loaded.empty())
                return std::move(scan.held);
            // A note whose mark the history already holds is most likely unchanged (the full check),
            // so its text is compressed only if the save finds it changed after all.
            std::vector<bool> withText, withCopies;
            withText.reserve(scan.loaded.size());
            withCopies.reserve(scan.loaded.size());
            for (const auto& [note, mark] : scan.loaded) {
                const auto saved = marks.find(note.id);
                withText.push_back(saved == marks.end() || saved->second != mark);
                // A note already saved most likely keeps its files, which need no copy.
                withCopies.push_back(saved == marks.end());
            }
            SaveLookAhead ahead(scan.loaded, std::move(withText), std::move(withCopies),
                                store.attachmentsFolder());
            for (size_t index = 0; index < scan.loaded.size(); ++index) {
                const auto& [note, mark] = scan.loaded[index];
                save(note, mark, scan.count, ahead.take(index));
            }
        }
    }

private:
    // A fresh read-only connection for each batch, closed before any of its notes is saved. The signature
    // rows carry over to the next batch while Bear's database shows no change; a change that slips past
    // the stamp is still seen by the next pass, which the Saver starts on the stamp taken before this one.
    ChangeScan read() {
        try {
            return saver.bear.readChanges(known(), lockedIDs, lockGone, marks, Saver::batchSize, signatures);
        } catch (const std::exception& error) {
            throw BearReadFailure{describe(error)};
        }
    }

    // Once a pass: every batch sees the same rows again.
    void logPassedOver(const std::vector<QString>& ids) {
        if (ids.empty() || std::exchange(passedOverLogged, true))
            return;
        constexpr size_t named = 10;
        QStringList list;
        for (size_t i = 0; i < std::min(ids.size(), named); ++i)
            list << ids[i];
        if (ids.size() > named)
            list << QStringLiteral("and %1 more").arg(ids.size() - named);
        logCouldNot(
            QStringLiteral("tell apart the rows of Bear's notes that share an id, and saved one of each: ") +
            list.join(QStringLiteral(", ")));
    }

    void settleGone(const std::vector<QString>& gone) {
        std::vector<QString> leftBear;
        for (const QString& id : gone) {
            if (marks.contains(id))
                leftBear.push_back(id);
        }
        store.markGone(leftBear, saver.clock());
        for (const QString& id : gone) {
            checked.erase(id);
            marks.erase(id);
        }
    }

    void save(const BearNote& note, const QString& mark, int64_t count, const NoteDigest& digest) {
        if (historyFileReplaced(store))
            throw PlatformError::posix(ENOENT, QStringLiteral("The file “history.sqlite” doesn’t exist."));
        store.save(note, mark, saver.clock(), digest);
        if (fullCheck)
            checked[note.id] = mark;
        marks[note.id] = mark;
        if (!firstSaveDone && progress)
            progress(SavingState::firstSave(int64_t(marks.size()), count));
    }

    const Saver& saver;
    HistoryStore& store;
    const Saver::Progress& progress;
    std::map<QString, QString> marks;
    std::set<QString> lockedIDs;
    std::map<QString, QString> lockGone;
    const bool fullCheck;
    // What the change scan compares against: the marks themselves in an ordinary pass, which change
    // alongside them; in a full check only the marks of the notes this pass saved.
    std::map<QString, QString> checked;
    const std::map<QString, QString>& known() const { return fullCheck ? checked : marks; }
    SignatureCache& signatures;
    bool passedOverLogged = false;
};

} // namespace

SavingState Saver::savePass(bool fullCheck, const Progress& progress) {
    for (;;) {
        const BearAccess access = check();
        if (!access.isReady())
            return SavingState::cannotReadBear(access);

        std::shared_ptr<HistoryStore> history;
        std::optional<uint64_t> free;
        try {
            history = store();
            free = capacity(history->folder);
        } catch (const std::exception& error) {
            return historyFailure(error);
        }
        if (!free || *free < uint64_t(minimumFreeSpace))
            return SavingState::stopped(SavingStop::diskFull());

        try {
            Batches batches(*this, *history, fullCheck, progress, signatures);
            const std::vector<HeldNote> held = batches.run();
            // A lock confirmed gone lets its note be saved: run the pass again.
            if (settleLockGone(held, *history))
                continue;
            const Seconds now = clock();
            const QString text = isoDateTimeText(now);
            if (!batches.firstSaveDone)
                history->setStatus(HistoryStore::firstSaveDoneKey, text);
            history->setStatus(HistoryStore::lastLevelWithBearKey, text);
            return SavingState::saving(now, int64_t(held.size()));
        } catch (const BearReadFailure& failure) {
            return SavingState::stopped(SavingStop::bearUnreadable(failure.message));
        } catch (const std::exception& error) {
            return historyFailure(error);
        }
    }
}

bool Saver::settleLockGone(const std::vector<HeldNote>& held, HistoryStore& store) {
    const Seconds now = clock();
    std::map<QString, HistoryStore::ReadableSince> entries = store.readableSinceEntries();
    bool confirmed = false;
    for (const HeldNote& note : held) {
        if (note.cannotTell)
            continue;
        const auto found = entries.find(note.id);
        std::optional<HistoryStore::ReadableSince> entry;
        if (found != entries.end()) {
            entry = found->second;
            entries.erase(found);
        }
        if (entry && entry->signature == note.signs && now >= entry->since) {
            if (now - entry->since >= lockGoneDelay) {
                store.setLockGone(note.id, note.signs);
                confirmed = true;
            }
        } else {
            store.setReadableSince(note.id, HistoryStore::ReadableSince{note.signs, now});
        }
    }
    for (const auto& entry : entries)
        store.setReadableSince(entry.first, std::nullopt);
    return confirmed;
}

} // namespace quillby
