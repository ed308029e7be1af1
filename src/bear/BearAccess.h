#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quillby {

// Whether Bear's notes can be read, and if not, why.
class BearAccess {
public:
    enum class Kind { ready, unreadable, bearMissing, noPermission, noNotesYet };

    // `notes`: the notes neither trashed nor permanently deleted.
    static BearAccess ready(int64_t notes) { return BearAccess(Kind::ready, notes, {}); }
    // The system's or SQLite's own message.
    static BearAccess unreadable(QString message) {
        return BearAccess(Kind::unreadable, 0, std::move(message));
    }
    static BearAccess bearMissing() { return BearAccess(Kind::bearMissing, 0, {}); }
    static BearAccess noPermission() { return BearAccess(Kind::noPermission, 0, {}); }
    static BearAccess noNotesYet() { return BearAccess(Kind::noNotesYet, 0, {}); }

    Kind kind;
    int64_t notes;
    QString message;

    bool isReady() const { return kind == Kind::ready; }
    // Same case and equal data; the fields of other cases always hold their defaults.
    bool operator==(const BearAccess&) const = default;

private:
    BearAccess(Kind kind, int64_t notes, QString message)
        : kind(kind), notes(notes), message(std::move(message)) {}
};

// What opening Bear's database showed.
class BearDatabaseProbe {
public:
    enum class Kind { noteCount, failed, denied, missing };

    // `notes`: the live notes counted.
    static BearDatabaseProbe noteCount(int64_t notes) {
        return BearDatabaseProbe(Kind::noteCount, notes, {});
    }
    // The system's or SQLite's own message.
    static BearDatabaseProbe failed(QString message) {
        return BearDatabaseProbe(Kind::failed, 0, std::move(message));
    }
    static BearDatabaseProbe denied() { return BearDatabaseProbe(Kind::denied, 0, {}); }
    static BearDatabaseProbe missing() { return BearDatabaseProbe(Kind::missing, 0, {}); }

    Kind kind;
    int64_t notes;
    QString message;

    bool operator==(const BearDatabaseProbe&) const = default;

private:
    BearDatabaseProbe(Kind kind, int64_t notes, QString message)
        : kind(kind), notes(notes), message(std::move(message)) {}
};

// Opens Bear's database under the home folder read-only and counts its live notes; never fails.
BearDatabaseProbe probeBearDatabase();

// Whether Bear's application is installed: a bundle with Bear's identifier in ~/Applications or
// /Applications.
bool bearIsInstalled();

// Never fails, keeps nothing open. `fullDiskAccessProbe` is a file that opens only with the Full Disk Access
// permission; Linux has no such permission, so without one it counts as granted.
BearAccess checkBearAccess(const std::optional<QString>& fullDiskAccessProbe = std::nullopt);

} // namespace quillby
