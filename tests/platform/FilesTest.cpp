#include "platform/Files.h"

#include "platform/PlatformError.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

QString readAllOf(const FileDescriptor& file, const QString& path) {
    QByteArray bytes;
    char buffer[4];
    while (const size_t count = readSome(file, buffer, sizeof buffer, path))
        bytes.append(buffer, qsizetype(count));
    return QString::fromUtf8(bytes);
}

TEST(FilesTest, OpensOnlyARegularFileAndNeverBlocks) {
    TempHome home;
    const QString file = home.file(QStringLiteral("file.txt"));
    writeFile(file, "regular bytes");
    const QByteArray fifo = QFile::encodeName(home.file(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray socket = QFile::encodeName(home.file(QStringLiteral("socket")));
    ASSERT_EQ(::mknod(socket.constData(), S_IFSOCK | 0600, 0), 0);
    ASSERT_TRUE(QFile::link(file, home.file(QStringLiteral("link"))));

    const auto opened = openRegularFile(file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readAllOf(*opened, file), QStringLiteral("regular bytes"));

    for (const char* name : {"missing", "missing/below", "file.txt/below", "fifo", "socket", "link", "."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(openRegularFile(home.file(QString::fromLatin1(name))));
    }
}

TEST(FilesTest, RealPathInsideRefusesWhatLeadsOut) {
    TempHome home;
    const QString root = home.file(QStringLiteral("root"));
    writeFile(home.file(QStringLiteral("root/a/file")), "inside");
    writeFile(home.file(QStringLiteral("outside/file")), "outside");
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("outside/file")), home.file(QStringLiteral("root/out"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("outside")), home.file(QStringLiteral("root/folder"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("a/file"), home.file(QStringLiteral("root/in"))));
    // The root itself may be a link: what matters is where both lead.
    ASSERT_TRUE(QFile::link(root, home.file(QStringLiteral("linked root"))));

    const QString inside = QDir(root).canonicalPath() + QStringLiteral("/a/file");
    const struct {
        const char* path;
        std::optional<QString> answer;
    } cases[] = {
        {"root/a/file", inside},
        {"root/in", inside},
        {"root/a/../a/file", inside},
        {"root/out", std::nullopt},
        {"root/folder/file", std::nullopt},
        {"root/../outside/file", std::nullopt},
        {"root", std::nullopt},
        {"root/missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(realPathInside(home.file(QString::fromLatin1(c.path)), root), c.answer);
        EXPECT_EQ(
            realPathInside(home.file(QString::fromLatin1(c.path)), home.file(QStringLiteral("linked root"))),
            c.answer);
    }
}

TEST(FilesTest, OpensBelowAFolderOnlyWhatLinksLeaveInsideIt) {
    TempHome home;
    const QString root = home.file(QStringLiteral("root"));
    writeFile(home.file(QStringLiteral("root/kind/id/file")), "inside");
    writeFile(home.file(QStringLiteral("outside/id/file")), "outside");
    ASSERT_TRUE(QFile::link(QStringLiteral("file"), home.file(QStringLiteral("root/kind/id/in"))));
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("root/kind/id")), home.file(QStringLiteral("root/kind/same"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("outside/id/file")),
                            home.file(QStringLiteral("root/kind/id/out"))));
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("outside/id")), home.file(QStringLiteral("root/kind/away"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("outside")), home.file(QStringLiteral("root/far"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing"), home.file(QStringLiteral("root/kind/id/nowhere"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("root/kind/id/folder"))));
    const QByteArray fifo = QFile::encodeName(home.file(QStringLiteral("root/kind/id/fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The folder itself may be a link; only what lies below it is walked link by link.
    ASSERT_TRUE(QFile::link(root, home.file(QStringLiteral("linked root"))));

    enum class Answer { inside, nothing, leadsOut };
    const struct {
        const char* path;
        Answer answer;
    } cases[] = {
        {"kind/id/file", Answer::inside},
        {"kind/id/in", Answer::inside},
        {"kind/same/file", Answer::inside},
        {"kind/id/missing", Answer::nothing},
        {"kind/missing/file", Answer::nothing},
        {"kind/id/nowhere", Answer::nothing},
        {"kind/id/folder", Answer::nothing},
        {"kind/id/fifo", Answer::nothing},
        {"kind/id/file/below", Answer::nothing},
        {"kind/id/out", Answer::leadsOut},
        {"kind/away/file", Answer::leadsOut},
        {"far/id/file", Answer::leadsOut},
        {"kind/../../outside/id/file", Answer::leadsOut},
    };
    for (const QString& folder : {root, home.file(QStringLiteral("linked root"))}) {
        for (const auto& c : cases) {
            const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.path);
            SCOPED_TRACE(path.toStdString());
            switch (c.answer) {
            case Answer::inside: {
                const auto opened = openRegularFileBelow(folder, path);
                ASSERT_TRUE(opened);
                EXPECT_EQ(readAllOf(*opened, path), QStringLiteral("inside"));
                break;
            }
            case Answer::nothing:
                EXPECT_FALSE(openRegularFileBelow(folder, path));
                break;
            case Answer::leadsOut:
                try {
                    openRegularFileBelow(folder, path);
                    ADD_FAILURE() << "opened";
                } catch (const PlatformError& error) {
                    EXPECT_EQ(error.code, ELOOP);
                    EXPECT_TRUE(error.description().contains(path));
                }
                break;
            }
        }
    }
    EXPECT_THROW(openRegularFileBelow(root, home.file(QStringLiteral("outside/id/file"))), PlatformError);
}

TEST(FilesTest, SyncFolderThrowsForWhatIsNoFolder) {
    TempHome home;
    EXPECT_NO_THROW(syncFolder(home.path()));
    writeFile(home.file(QStringLiteral("file")), "x");
    EXPECT_THROW(syncFolder(home.file(QStringLiteral("file"))), PlatformError);
    EXPECT_THROW(syncFolder(home.file(QStringLiteral("missing"))), PlatformError);
}

} // namespace

namespace {

TEST(FilesTest, TheFirstBlockedPartIsTheFolderThatCannotBeOpenedOrTheFileThatCannotBeRead) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("a/b"));
    const QString file = folder + QStringLiteral("/database.sqlite");
    writeFile(file, "x");
    EXPECT_FALSE(firstBlockedPart(file));
    EXPECT_FALSE(firstBlockedPart(home.file(QStringLiteral("a/missing/file"))));
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    struct Case {
        QString changed;
        QFile::Permissions permissions;
        QString blocked;
        bool isFolder;
    };
    const Case cases[] = {
        {file, QFile::WriteOwner, file, false},
        {folder, QFile::ReadOwner | QFile::WriteOwner, folder, true},
        {home.file(QStringLiteral("a")), QFile::ReadOwner, home.file(QStringLiteral("a")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed.toStdString());
        const QFile::Permissions before = QFile::permissions(c.changed);
        ASSERT_TRUE(QFile::setPermissions(c.changed, c.permissions));
        const std::optional<BlockedPart> blocked = firstBlockedPart(file);
        QFile::setPermissions(c.changed, before);
        ASSERT_TRUE(blocked);
        EXPECT_EQ(blocked->path, c.blocked);
        EXPECT_EQ(blocked->isFolder, c.isFolder);
    }
}

} // namespace
