/*
 * Decides in two stages whether Bear's notes can be read. probeBearDatabase() tries the file and
 * then a count, and folds system errors and SQLite exceptions into one result. checkBearAccess()
 * weighs that result against the application's presence and the permission probe.
 */
#include "BearAccess.h"

#include "BearStatements.h"
#include "platform/AppBundle.h"
#include "platform/BearPaths.h"
#include "platform/Files.h"
#include "store/SQLiteConnection.h"

#include <cerrno>
#include <cstring>

namespace quillby {

// A NULL flag counts as unset; compared directly with 0 it would yield NULL and drop the note from
// the count.
const QString noteCountQuery = QStringLiteral("SELECT COUNT(*) FROM ZSFNOTE WHERE COALESCE(ZTRASHED, 0) = 0 "
                                              "AND COALESCE(ZPERMANENTLYDELETED, 0) = 0");

bool bearIsInstalled() {
    return applicationBundle(bearBundleIdentifier).has_value();
}

BearDatabaseProbe probeBearDatabase() {
    const QString path = bearDatabasePath();
    // Looking at the file before SQLite does gives a system error code, which tells a refusal from
    // a missing file. ENOTDIR, a plain file where a folder belongs in the path, counts as missing
    // too.
    if (const int error = readAccessError(path)) {
        if (error == EPERM || error == EACCES)
            return BearDatabaseProbe::denied();
        if (error == ENOENT || error == ENOTDIR)
            return BearDatabaseProbe::missing();
        return BearDatabaseProbe::failed(QString::fromLocal8Bit(std::strerror(error)));
    }

    // No busy timeout: the check must stay short.
    std::shared_ptr<SQLiteConnection> db;
    try {
        db = SQLiteConnection::open(path, true, 0);
    } catch (const SQLiteError& error) {
        // An authorization error means denied only while opening; during the count below, every
        // SQLite error is a failure with its message.
        if (error.primaryCode() == SQLITE_AUTH)
            return BearDatabaseProbe::denied();
        return BearDatabaseProbe::failed(error.message);
    }
    try {
        const auto counts = db->rows(noteCountQuery, {}, [](const SQLiteRow& row) { return row.integer(0); });
        return BearDatabaseProbe::noteCount(counts.empty() ? 0 : counts.front().value_or(0));
    } catch (const SQLiteError& error) {
        return BearDatabaseProbe::failed(error.message);
    }
}

BearAccess checkBearAccess(const std::optional<QString>& fullDiskAccessProbe) {
    const bool mayReadAll = !fullDiskAccessProbe || openError(*fullDiskAccessProbe) == 0;
    const bool installed = bearIsInstalled();
    // The probe runs whether or not Bear is installed.
    const BearDatabaseProbe probe = probeBearDatabase();
    // A missing application outranks the probe, even one that counted notes.
    if (!installed)
        return BearAccess::bearMissing();
    switch (probe.kind) {
    case BearDatabaseProbe::Kind::noteCount:
        return BearAccess::ready(probe.notes);
    case BearDatabaseProbe::Kind::failed:
        return BearAccess::unreadable(probe.message);
    case BearDatabaseProbe::Kind::denied:
        return BearAccess::noPermission();
    case BearDatabaseProbe::Kind::missing:
        break;
    }
    // Only a missing database gets here. If the permission probe would not open, the absence is
    // not taken at its word and is reported as lacking permission.
    return mayReadAll ? BearAccess::noNotesYet() : BearAccess::noPermission();
}

} // namespace quillby
