#include "bear/BearAccess.h"

#include "SaverFixture.h"
#include "SimApp.h"
#include "platform/BearPaths.h"
#include "support/FileFault.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

// Builds the property list in either of libplist's formats. The library allocates the output, so
// it is copied into the QByteArray and then freed. The dictionary owns the strings put into it, so
// freeing root frees them as well.
QByteArray infoPlist(const char* identifier, bool binary) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(identifier));
    plist_dict_set_item(root, "CFBundleExecutable", plist_new_string("Bear"));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    free(bytes);
    plist_free(root);
    return result;
}

// Writes a bundle that holds nothing but its Info.plist, which is enough for Bear to be found.
// Folder name and identifier are separate arguments, so that a test can make them disagree.
void installApp(const TempHome& home, const QString& name, const char* identifier, bool binary = false) {
    writeFile(home.file(QStringLiteral("Applications/%1.app/Contents/Info.plist").arg(name)),
              infoPlist(identifier, binary));
}

// A failed ASSERT_EQ returns from this function only; the caller goes on. On success error stays
// null, which sqlite3_free accepts.
void runSQL(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// How Bear's database is laid out for one case.
enum class Database { none, noFolder, folderIsFile, symlinkLoop, garbage, withoutNotesTable, empty, seeded };

void layOut(const TempHome& home, Database database) {
    const QString path = bearDatabasePath(home.path());
    switch (database) {
    case Database::none:
        QDir().mkpath(bearDataFolder(home.path()));
        break;
    case Database::noFolder:
        break;
    case Database::folderIsFile:
        writeFile(bearDataFolder(home.path()), "not a folder");
        break;
    case Database::symlinkLoop:
        QDir().mkpath(bearDataFolder(home.path()));
        // A link that points to itself: following it ends in ELOOP, an errno that means neither a
        // file that is absent nor one that is forbidden.
        ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
        break;
    case Database::garbage:
        // These bytes lack the header SQLite looks for, so it reports "file is not a database".
        writeFile(path, QByteArray(8192, 'x'));
        break;
    case Database::withoutNotesTable:
        QDir().mkpath(bearDataFolder(home.path()));
        runSQL(path, "CREATE TABLE ZSFNOTEFILE (Z_PK INTEGER PRIMARY KEY)");
        break;
    case Database::empty:
        // The temporary simulator is gone at the end of this statement; the database it created
        // stays behind, with its tables and no notes.
        BearSim(home.path());
        break;
    // Six notes are created and four count: the live one, the archived one and the two with a NULL
    // flag. The trashed and the deleted one do not, hence ready(4) in the table.
    case Database::seeded: {
        BearSim sim(home.path());
        sim.createNote(QStringLiteral("Live"));
        sim.archiveNote(sim.createNote(QStringLiteral("Archived counts")));
        sim.trashNote(sim.createNote(QStringLiteral("Trashed")));
        sim.deleteNote(sim.createNote(QStringLiteral("Deleted")));
        // A NULL flag reads as 0, as in every other read of Bear's rows, so these count.
        sim.db().run(QStringLiteral("UPDATE ZSFNOTE SET ZTRASHED = NULL WHERE Z_PK = ?"),
                     {SQLValue::integer(sim.pk(sim.createNote(QStringLiteral("Null trashed"))))});
        sim.db().run(QStringLiteral("UPDATE ZSFNOTE SET ZPERMANENTLYDELETED = NULL WHERE Z_PK = ?"),
                     {SQLValue::integer(sim.pk(sim.createNote(QStringLiteral("Null deleted"))))});
        break;
    }
    }
}

struct AccessCase {
    const char* name;
    bool installed;
    bool fullDiskAccess;
    Database database;
    BearAccess expected;
};

TEST(BearAccessTest, AnswersEveryCaseOfTheTable) {
    // The rows also fix which finding wins. Without Bear the answer is bearMissing even if the
    // database can be read. A readable database gives ready even without full disk access. Only
    // when there is no database does the probe decide: noNotesYet if it can be read, noPermission
    // if not.
    const AccessCase cases[] = {
        {"not installed though readable", false, true, Database::seeded, BearAccess::bearMissing()},
        {"not installed and no database", false, true, Database::none, BearAccess::bearMissing()},
        {"ready", true, true, Database::seeded, BearAccess::ready(4)},
        {"ready without full disk access", true, false, Database::seeded, BearAccess::ready(4)},
        {"ready with no notes", true, true, Database::empty, BearAccess::ready(0)},
        {"never opened", true, true, Database::none, BearAccess::noNotesYet()},
        {"no group container", true, true, Database::noFolder, BearAccess::noNotesYet()},
        {"a file where the folder belongs", true, true, Database::folderIsFile, BearAccess::noNotesYet()},
        {"never opened, no full disk access", true, false, Database::none, BearAccess::noPermission()},
        {"another errno", true, true, Database::symlinkLoop,
         BearAccess::unreadable(QString::fromLocal8Bit(strerror(ELOOP)))},
        {"garbage", true, true, Database::garbage,
         BearAccess::unreadable(QStringLiteral("file is not a database"))},
        {"no notes table", true, true, Database::withoutNotesTable,
         BearAccess::unreadable(QStringLiteral("no such table: ZSFNOTE"))},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        if (c.installed)
            installApp(home, QStringLiteral("Bear"), "net.shinyfrog.bear");
        layOut(home, c.database);
        // The file "probe" exists in every case. To play a refusal, the check is given the path of
        // a file that does not exist.
        const QString probe =
            home.file(c.fullDiskAccess ? QStringLiteral("probe") : QStringLiteral("missing"));
        writeFile(home.file(QStringLiteral("probe")), "");
        EXPECT_EQ(checkBearAccess(probe), c.expected);
    }
}

TEST(BearAccessTest, WithoutAProbeFullDiskAccessCountsAsGranted) {
    TempHome home;
    installApp(home, QStringLiteral("Bear"), "net.shinyfrog.bear");
    // There is no database here, so a probe counted as refused would have given noPermission
    // instead.
    EXPECT_EQ(checkBearAccess(), BearAccess::noNotesYet());
}

TEST(BearAccessTest, AnUnreadableDatabaseFileMeansNoPermission) {
    // The refusal is injected, since file permissions do not stop the superuser that CI runs as.
    for (const int error : {EACCES, EPERM}) {
        for (const bool fullDiskAccess : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << std::strerror(error) << ", full disk access " << fullDiskAccess);
            TempHome home;
            installApp(home, QStringLiteral("Bear"), "net.shinyfrog.bear");
            layOut(home, Database::seeded);
            writeFile(home.file(QStringLiteral("probe")), "");
            const ReadFault refused(bearDatabasePath(home.path()), error);
            EXPECT_EQ(checkBearAccess(
                          home.file(fullDiskAccess ? QStringLiteral("probe") : QStringLiteral("missing"))),
                      BearAccess::noPermission());
        }
    }
}

TEST(BearAccessTest, FindsBearByTheIdentifierInItsInfoPlist) {
    struct Bundle {
        const char* name;
        const char* identifier;
        bool binary;
        bool found;
    };
    // "Renamed" shows that the folder name does not matter and that a binary list is understood.
    // The last one has the usual folder name, but an identifier that merely begins with Bear's:
    // the whole identifier must match.
    const Bundle bundles[] = {
        {"Bear", "net.shinyfrog.bear", false, true},
        {"Renamed", "net.shinyfrog.bear", true, true},
        {"Bear", "net.shinyfrog.bear.other", false, false},
    };
    for (const Bundle& bundle : bundles) {
        SCOPED_TRACE(bundle.name);
        TempHome home;
        installApp(home, QString::fromLatin1(bundle.name), bundle.identifier, bundle.binary);
        EXPECT_EQ(bearIsInstalled(), bundle.found);
    }
    TempHome home;
    // An Info.plist that cannot be parsed counts as no Bear, not as an error.
    writeFile(home.file(QStringLiteral("Applications/Bear.app/Contents/Info.plist")), "garbage");
    EXPECT_FALSE(bearIsInstalled());
}

TEST(BearAccessTest, EqualityComparesCaseAndData) {
    EXPECT_EQ(BearAccess::ready(3), BearAccess::ready(3));
    EXPECT_NE(BearAccess::ready(3), BearAccess::ready(4));
    EXPECT_EQ(BearAccess::unreadable(QStringLiteral("a")), BearAccess::unreadable(QStringLiteral("a")));
    EXPECT_NE(BearAccess::unreadable(QStringLiteral("a")), BearAccess::unreadable(QStringLiteral("b")));
    EXPECT_NE(BearAccess::ready(0), BearAccess::noNotesYet());
    EXPECT_NE(BearAccess::noPermission(), BearAccess::bearMissing());
}

} // namespace

namespace {

// Whether this process still holds a POSIX lock on the file, as another process sees it: a child asks the
// kernel which lock would stop it from writing. (Reading /proc/locks instead is unreliable while other
// processes take and drop locks, since it is read a page at a time.)
bool holdsALockOn(const QString& path) {
    // Encoded before the fork: in a process with several threads, the child should make only
    // async-signal-safe calls, and allocating memory is not one.
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        // F_GETLK reports only the locks of other processes, and a child does not inherit its
        // parent's. A write lock conflicts with shared and exclusive locks alike, so a reader's
        // lock is found too. The zeroed start and length cover the whole file.
        struct flock wanted {};
        wanted.l_type = F_WRLCK;
        wanted.l_whence = SEEK_SET;
        // The kernel sets l_type to F_UNLCK if nothing conflicts. Comparing l_pid with the parent
        // leaves out locks held by any other process. The child then leaves through _exit, which
        // skips the exit handlers and stream buffers copied from the parent.
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &wanted) == 0 && wanted.l_type != F_UNLCK &&
                          wanted.l_pid == ::getppid();
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a child that was killed and a file that could not be opened all read as "no
    // lock", which fails the expectations below and cannot pass unnoticed.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// Closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's included, so
// the check must not open Bear's database with a plain descriptor while one of our readers is inside it.
TEST(BearAccessTest, LeavesTheLocksOfOpenReadersIntact) {
    TempHome home;
    BearSim sim(home.path());
    sim.createNote(QStringLiteral("A note"));
    installBearApp(home.path(), QStringLiteral(BEAR_SIM_PROGRAM));
    const QString path = bearDatabasePath(home.path());
    auto reader = SQLiteConnection::open(path, true);
    reader->readSession([&] {
        // Reading a row makes SQLite take its lock on the file, and the session keeps it. The
        // assertion that follows proves there is a lock to lose before the check runs.
        reader->rows(QStringLiteral("SELECT count(*) FROM ZSFNOTE"), {}, [](const SQLiteRow&) { return 0; });
        ASSERT_TRUE(holdsALockOn(path));
        EXPECT_TRUE(checkBearAccess().isReady());
        EXPECT_TRUE(holdsALockOn(path));
    });
}
