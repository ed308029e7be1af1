#pragma once

#include "bear/BearRecords.h"
#include "platform/Time.h"
#include "store/HistoryRecords.h"
#include "store/SQLiteError.h"

#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace quillby {

class SQLiteConnection;
class TemporaryFile;
struct AttachmentCopy;
struct NoteDigest;

// The history database and its folder of attachment copies, with one connection guarded by one lock.
//
// Threads: every method may be called on any thread. Each that uses the database takes `lock` for its
// whole run, so calls from the Saver's queue and from the main thread follow one another, never
// interleave; the lock is recursive because methods call one another under it. Every store open on the
// same file in this process shares that lock, and `open` takes it before it opens the file: a store
// still at work on a file that was removed or replaced writes its rollback journal at the same path as
// the file now there, so two writes at once would each take the other's journal for their own.
//
// How long the main thread can wait: a read on the main thread (the history page, the note lists) waits
// for whatever holds the lock. The longest hold is `save` of one note: it copies each new or changed
// attachment of that note (read and written 1 MiB at a time, synced, renamed into place, recorded in a
// commit of its own), syncs the attachments folder and commits the version, all under the lock. So the
// wait is about one fsync per new attachment plus the folder's and the commits' fsyncs, and grows with the
// size of that one note's new attachments, never with the number of notes: between two notes the lock is
// let go. The Saver benchmark reports it as store_lock_wait_ms, the longest of a main-thread read every
// 5 ms during the first save of 10,000 notes (5% with a 100 KB image): 110 to 400 ms, about 160 ms in
// the middle of six runs, on a shared and busy build machine where one fsync can take a tenth of a second.
class HistoryStore {
public:
    static constexpr int64_t schemaVersion = 2;
    static const std::vector<QString> schema;

    // The history folder: the data folder plus the bundle identifier. Nothing is created here.
    static QString defaultFolder();

    // Creates the folders, opens "history.sqlite", brings it to the current schema or refuses a newer one.
    // Throws PlatformError, SQLiteError or HistoryError.
    static std::shared_ptr<HistoryStore> open(const QString& folder);

    QString databasePath() const;
    QString attachmentsFolder() const;

    const QString folder;
    // The file number of "history.sqlite" when it was opened; a different one means it was replaced.
    const std::optional<uint64_t> openedFileID;

    // Status entries and note bookkeeping.
    struct ReadableSince {
        QString signature;
        Seconds since;
        bool operator==(const ReadableSince&) const = default;
    };

    void setStatus(const QString& key, const QString& value);
    std::optional<QString> status(const QString& key) const;
    std::map<QString, QString> savedMarks() const;
    std::set<QString> lockedNoteIDs() const;
    std::map<QString, QString> lockGoneEntries() const;
    void setLockGone(const QString& noteID, const QString& signature);
    std::map<QString, ReadableSince> readableSinceEntries() const;
    void setReadableSince(const QString& noteID, const std::optional<ReadableSince>& entry);
    void markGone(const std::vector<QString>& noteIDs, Seconds at);
    void renameNote(const QString& oldID, const QString& newID);
    void expectAIChange(const QString& noteID, const QString& name, Seconds at);
    // Drops the note's expected AI change, so that the next version is not credited to an AI whose change
    // never reached Bear.
    void withdrawAIChange(const QString& noteID);

    // What a save pass starts from, read under one hold of `lock` so that its parts agree.
    struct PassRecords {
        bool firstSaveDone = false;
        // The mark of every note present in Bear, by id.
        std::map<QString, QString> marks;
        std::set<QString> lockedIDs;
        std::map<QString, QString> lockGone;
    };
    PassRecords passRecords() const;

    // Saving. `save` stores the note's attachments, adds a version when the content hash changed and
    // brings the note's row up to date, all under `lock`; it answers whether a version was added.
    bool save(const BearNote& note, const QString& mark, Seconds at);
    // The same with the note's digest made beforehand (noteDigest of this very note).
    bool save(const BearNote& note, const QString& mark, Seconds at, const NoteDigest& digest);
    // The stored copy's name; absent when Bear's file is not on disk as a regular file or cannot be read.
    // Copies only a new or changed file. The save that calls it syncs the folder of copies afterwards.
    // With a copy made ahead, that copy stands for Bear's file while the file shows its size and time.
    std::optional<QString> storeAttachment(const BearFile& file, Seconds at,
                                           const AttachmentCopy* ahead = nullptr);
    // The row of a password record, inserted once per digest. Runs inside the save's transaction.
    int64_t passwordID(const BearPassword& password);
    // Consumes the note's expected AI change; the AI's name when it was recorded at most 120 s before `at`.
    std::optional<QString> takeAIChange(const QString& noteID, Seconds at);

    // Queries; all throw SQLiteError, and
    // versionContent also PlatformError for a stored text that does not decompress.
    struct Counts {
        int64_t notes = 0;
        int64_t versions = 0;
        bool operator==(const Counts&) const = default;
    };

    std::optional<Seconds> lastSavedAt() const;
    Counts counts() const;
    // Newest change first; equal change times by descending id.
    std::vector<VersionSummary> versionsChangedSince(Seconds since) const;
    std::optional<NoteSummary> noteSummary(const QString& noteID) const;
    // The last saved first.
    std::vector<VersionSummary> versionsOfNote(const QString& noteID) const;
    std::optional<VersionContent> versionContent(int64_t versionID) const;
    // Titles that contain `text` literally (ASCII letters in either case); the most recently changed first.
    std::vector<NoteSummary> searchNotes(NotePlace place, const QString& text) const;

    static inline const QString firstSaveDoneKey = QStringLiteral("firstSaveDone");
    static inline const QString lastLevelWithBearKey = QStringLiteral("lastLevelWithBear");
    static inline const QString lockGonePrefix = QStringLiteral("lockGone:");
    static inline const QString readableSincePrefix = QStringLiteral("readableSince:");
    static inline const QString aiChangePrefix = QStringLiteral("aiChange:");
    // Names of attachment copies still being written; leftovers of an interrupted copy go at opening, only
    // under the history's HistoryLock.
    static inline const QString incomingPrefix = QStringLiteral(".incoming-");

private:
    friend class HistoryStoreTestPeer;
    using Guard = std::lock_guard<std::recursive_mutex>;

    // The lock of the history file's path, shared with every other store open on it.
    const std::shared_ptr<std::recursive_mutex> fileLock;
    // Serialises every use of `db`, and of the other connections to the file.
    std::recursive_mutex& lock;
    // Guarded by `lock`.
    const std::shared_ptr<SQLiteConnection> db;

    HistoryStore(QString folder, std::shared_ptr<std::recursive_mutex> fileLock,
                 std::shared_ptr<SQLiteConnection> db, std::optional<uint64_t> openedFileID);

    static void createSchema(SQLiteConnection& db);
    static void addChangedBy(SQLiteConnection& db);
    static void removeIncomingLeftovers(const QString& folder, const QString& attachments);
    std::map<QString, QString> statusEntries(const QString& prefix) const;

    // A copy was moved into the attachments folder since the folder was last synced; guarded by `lock`.
    bool attachmentsMoved = false;

    using KeptFiles = std::vector<std::pair<const BearFile*, std::optional<QString>>>;
    bool alreadySaved(const BearNote& note, const QString& mark, const QString& hash, Seconds changedAt,
                      const KeptFiles& kept) const;
    int64_t addVersion(const BearNote& note, Seconds at, Seconds changedAt, const NoteDigest& digest,
                       const KeptFiles& kept);
};

// The SHA-256, in hexDigits, of the fields that make a note's content: title, text, locked data and key,
// whether it is locked, and each attachment's id and file name.
QString contentHash(const BearNote& note);

// A copy of one of Bear's attachment files made ahead of its save, under a temporary name in the
// attachments folder. The save takes it in place of its own copy only while Bear's file still shows this
// size and time; the temporary file goes when the last holder of the copy lets it go, unless the save
// moved it into place.
struct AttachmentCopy {
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    // The SHA-256 of the bytes copied.
    QByteArray digest;
    std::shared_ptr<TemporaryFile> file;
};

// Copies Bear's file for the attachment into a new temporary file in `attachmentsFolder`, opened and
// checked as the save opens it. Absent when the save would store no copy, and when anything fails: the
// save then copies the file itself and meets the failure there. Any thread; touches no database.
std::optional<AttachmentCopy> copyAttachmentAhead(const BearFile& file, const QString& attachmentsFolder);

// What a save computes from the note alone: no store, file or lock is needed for it, so it can be made
// ahead on another thread. A compressed text left absent is made by the save itself, which also throws
// the compressor's error where it always does.
struct NoteDigest {
    QString hash;
    std::optional<QByteArray> compressedText;
    // Copies of the note's attachment files made ahead, by position in its files; absent where none was
    // made, and the save then copies the file itself.
    std::vector<std::optional<AttachmentCopy>> copies;
};
// The content hash, and the compressed text when `withText` and the note has one. Any thread.
NoteDigest noteDigest(const BearNote& note, bool withText);
// Feeds one field: its byte count as 8 bytes little-endian, then its bytes.
// Any running SHA-256 with addData.
template <class Digest> void hashField(const QByteArray& bytes, Digest& digest) {
    const auto count = qToLittleEndian<qint64>(bytes.size());
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(&count), sizeof count));
    digest.addData(bytes);
}
// The SHA-256, in hexDigits, of a password record's id, data and hint, one after the other.
QString passwordDigest(const BearPassword& password);

// The SHA-256, in hexDigits, of a file's bytes, read 1 MiB at a time. Throws PlatformError.
QString fileDigest(const QString& path);
// A stored copy's name: the digest, and the location's extension when it has 1 to 12 letters and digits.
QString storedFileName(const QString& digest, const QString& location);
// Copies the bytes of Bear's file into a new file and syncs it. False, with nothing created, when the source
// is not on disk as a regular file, and also, with one log line, when it cannot be opened or read. Throws
// PlatformError for every failure on the destination's side.
bool copyFileIfPresent(const QString& source, const QString& destination);

// "seconds text", a TAB, and the rest: the value format of "readableSince:" and "aiChange:".
QString timedStatusValue(Seconds at, const QString& rest);
// Splits such a value at its first TAB; absent when there is no TAB or the time does not parse.
std::optional<std::pair<Seconds, QString>> parseTimedStatusValue(const QString& value);

} // namespace quillby
