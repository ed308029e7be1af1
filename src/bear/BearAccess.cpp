#include "BearAccess.h"

#include "platform/BearPaths.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <plist/plist.h>
#include <sqlite3.h>
#include <unistd.h>

namespace quillby {

namespace {

const QString bearBundleIdentifier = QStringLiteral("net.shinyfrog.bear");

const char* const countQuery = "SELECT COUNT(*) FROM ZSFNOTE WHERE ZTRASHED = 0 AND ZPERMANENTLYDELETED = 0";

// Opens and closes at once; answers errno when the open fails, else 0.
int openError(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// The CFBundleIdentifier of a bundle's Info.plist, XML or binary; empty when there is none.
QString bundleIdentifierOf(const QString& bundle) {
    QFile file(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    QString identifier;
    if (plist_get_node_type(root) == PLIST_DICT) {
        const plist_t item = plist_dict_get_item(root, "CFBundleIdentifier");
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(item, &length);
            identifier = QString::fromUtf8(text, qsizetype(length));
        }
    }
    plist_free(root);
    return identifier;
}

class SQLiteHandle {
public:
    ~SQLiteHandle() { sqlite3_close(handle); }
    sqlite3* handle = nullptr;
};

class Statement {
public:
    ~Statement() { sqlite3_finalize(statement); }
    sqlite3_stmt* statement = nullptr;
};

QString messageOf(sqlite3* handle) {
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

} // namespace

bool bearIsInstalled() {
    for (const QString& folder :
         {joinPath(homeFolder(), QStringLiteral("Applications")), QStringLiteral("/Applications")}) {
        const QStringList bundles = QDir(folder).entryList({QStringLiteral("*.app")}, QDir::Dirs);
        for (const QString& bundle : bundles) {
            if (bundleIdentifierOf(joinPath(folder, bundle)) == bearBundleIdentifier)
                return true;
        }
    }
    return false;
}

BearDatabaseProbe probeBearDatabase() {
    const QString path = bearDatabasePath();
    if (const int error = openError(path)) {
        if (error == EPERM || error == EACCES)
            return {BearDatabaseProbe::Denied{}};
        if (error == ENOENT || error == ENOTDIR)
            return {BearDatabaseProbe::Missing{}};
        return {BearDatabaseProbe::FailureMessage{QString::fromLocal8Bit(std::strerror(error))}};
    }

    // SQLite directly, without a busy timeout: the check must stay short.
    SQLiteHandle db;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db.handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        if (db.handle && sqlite3_errcode(db.handle) == SQLITE_AUTH)
            return {BearDatabaseProbe::Denied{}};
        return {BearDatabaseProbe::FailureMessage{
            db.handle ? messageOf(db.handle) : QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM))}};
    }
    Statement count;
    if (sqlite3_prepare_v2(db.handle, countQuery, -1, &count.statement, nullptr) != SQLITE_OK ||
        sqlite3_step(count.statement) != SQLITE_ROW)
        return {BearDatabaseProbe::FailureMessage{messageOf(db.handle)}};
    return {BearDatabaseProbe::NoteCount{sqlite3_column_int64(count.statement, 0)}};
}

BearAccess checkBearAccess(const std::optional<QString>& fullDiskAccessProbe) {
    const bool mayReadAll = !fullDiskAccessProbe || openError(*fullDiskAccessProbe) == 0;
    const bool installed = bearIsInstalled();
    // The probe runs whether or not Bear is installed.
    const BearDatabaseProbe probe = probeBearDatabase();
    if (!installed)
        return BearAccess::bearMissing();
    return std::visit(
        [&](const auto& outcome) {
            using Outcome = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<Outcome, BearDatabaseProbe::NoteCount>)
                return BearAccess::ready(outcome.notes);
            else if constexpr (std::is_same_v<Outcome, BearDatabaseProbe::FailureMessage>)
                return BearAccess::unreadable(outcome.message);
            else if constexpr (std::is_same_v<Outcome, BearDatabaseProbe::Denied>)
                return BearAccess::noPermission();
            else
                return mayReadAll ? BearAccess::noNotesYet() : BearAccess::noPermission();
        },
        probe.outcome);
}

} // namespace quillby
