#pragma once

#include "platform/Time.h"
#include "store/SQLiteConnection.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace quillby {

// The history database and its folder of attachment copies, with one connection guarded by one lock.
class HistoryStore {
public:
    static constexpr int64_t schemaVersion = 2;
    static const std::vector<QString> schema;

    // The history folder: the data folder plus the bundle identifier. Nothing is created here.
    static QString defaultFolder();

    // Creates the folders, opens "history.sqlite", brings it to the current schema or refuses a newer one.
    // Throws PlatformError, SQLiteError or HistoryError.
    static std::shared_ptr<HistoryStore> open(const QString& folder);

    // The file number of the item at a path; absent when it cannot be read.
    static std::optional<uint64_t> fileNumber(const QString& path);

    QString databasePath() const;
    QString attachmentsFolder() const;

    const QString folder;
    // Serialises every use of `db`; callers of counts, savedMarks and status hold it themselves.
    mutable std::recursive_mutex lock;
    const std::shared_ptr<SQLiteConnection> db;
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

    static inline const QString firstSaveDoneKey = QStringLiteral("firstSaveDone");
    static inline const QString lastLevelWithBearKey = QStringLiteral("lastLevelWithBear");
    static inline const QString lockGonePrefix = QStringLiteral("lockGone:");
    static inline const QString readableSincePrefix = QStringLiteral("readableSince:");
    static inline const QString aiChangePrefix = QStringLiteral("aiChange:");

private:
    HistoryStore(QString folder, std::shared_ptr<SQLiteConnection> db, std::optional<uint64_t> openedFileID);

    static void createSchema(SQLiteConnection& db);
    static void addChangedBy(SQLiteConnection& db);
    static void removeIncomingLeftovers(const QString& attachments);
    std::map<QString, QString> statusEntries(const QString& prefix) const;
};

// "seconds text", a TAB, and the rest: the value format of "readableSince:" and "aiChange:".
QString timedStatusValue(Seconds at, const QString& rest);
// Splits such a value at its first TAB; absent when there is no TAB or the time does not parse.
std::optional<std::pair<Seconds, QString>> parseTimedStatusValue(const QString& value);

} // namespace quillby
