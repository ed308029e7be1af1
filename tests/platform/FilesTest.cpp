/*
 * Builds small trees of files, links, pipes and folders in a temporary home and checks what the
 * functions under test open, resolve, sync or report as blocked. Opened files are read back
 * through readAllOf, so a test sees which file was reached and not just that one was. The
 * permission checks run in a forked child that reports over a pipe, because giving up superuser
 * rights cannot be undone in the test process itself.
 */
#include "platform/Files.h"

#include "platform/PlatformError.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

QString readAllOf(const FileDescriptor& file, const QString& path) {
    QByteArray bytes;
    // Four bytes make even short contents take several reads: the 13 of "regular bytes" need at
    // least four before the zero that ends the loop.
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
    // A pipe without a writer makes a plain blocking open for reading wait for one, so a wrong
    // open would hang here rather than fail.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray socket = QFile::encodeName(home.file(QStringLiteral("socket")));
    ASSERT_EQ(::mknod(socket.constData(), S_IFSOCK | 0600, 0), 0);
    ASSERT_TRUE(QFile::link(file, home.file(QStringLiteral("link"))));

    const auto opened = openRegularFile(file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readAllOf(*opened, file), QStringLiteral("regular bytes"));

    // These must give an empty answer and not throw, as an exception would fail the test too. The
    // link leads to a regular file and is refused all the same; "." is the home folder itself.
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
    // A relative target is resolved from the folder that holds the link, so this one leads to
    // root/a/file.
    ASSERT_TRUE(QFile::link(QStringLiteral("a/file"), home.file(QStringLiteral("root/in"))));
    // The root itself may be a link: what matters is where both lead.
    ASSERT_TRUE(QFile::link(root, home.file(QStringLiteral("linked root"))));

    // The answer has its links resolved, so the expected path starts from the canonical root, in
    // case the temporary folder is itself reached through a link.
    const QString inside = QDir(root).canonicalPath() + QStringLiteral("/a/file");
    // The root is not inside itself, and a name that does not exist has no real path, so both give
    // the same empty answer as a way out.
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
        // Here the root is given as a link while the path goes through the real folder, so
        // comparing the two as plain text would wrongly refuse root/a/file.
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
    // Absolute, unlike the link above, yet it leads back below the root and must be followed. When
    // the folder is given as the linked root, this target names the real one and still counts as
    // inside.
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("root/kind/id")), home.file(QStringLiteral("root/kind/same"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("outside/id/file")),
                            home.file(QStringLiteral("root/kind/id/out"))));
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("outside/id")), home.file(QStringLiteral("root/kind/away"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("outside")), home.file(QStringLiteral("root/far"))));
    // A dangling link whose target would lie inside counts as a missing file, not as leading out.
    ASSERT_TRUE(QFile::link(QStringLiteral("missing"), home.file(QStringLiteral("root/kind/id/nowhere"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("root/kind/id/folder"))));
    const QByteArray fifo = QFile::encodeName(home.file(QStringLiteral("root/kind/id/fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The folder itself may be a link; only what lies below it is walked link by link.
    ASSERT_TRUE(QFile::link(root, home.file(QStringLiteral("linked root"))));

    // An empty optional stands for nothing, which covers both a missing file and one that is not
    // regular. An exception stands for leadsOut, so a caller can tell the two apart.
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
    // This path does not lie below the folder to begin with, and no link is involved.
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

// What firstBlockedPart finds for `path`, asked by a child process. File permissions do not stop the
// superuser, so a superuser's child first becomes nobody, and the test must have made the path reachable
// for others.
std::optional<BlockedPart> firstBlockedPartForAUser(const QString& path) {
    constexpr uid_t nobody = 65534;
    int answer[2];
    if (::pipe(answer) != 0) {
        ADD_FAILURE() << "no pipe";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    // The child ends with _exit, so it does not run on into the rest of the tests or flush buffers
    // it shares with its parent.
    if (child == 0) {
        ::close(answer[0]);
        // Groups and group id go first, because after setuid the process may no longer change
        // them. Leaving with 2 keeps the child from answering with rights it failed to give up.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(2);
        const std::optional<BlockedPart> blocked = firstBlockedPart(path);
        // The answer is "-" for nothing blocked, or one letter and the path: "d/x/a" for a folder,
        // "f/x/a/b" for a file. The path travels in its file system encoding, and the parent
        // decodes it from the second byte on.
        const QByteArray bytes =
            !blocked ? QByteArray("-") : (blocked->isFolder ? "d" : "f") + QFile::encodeName(blocked->path);
        ::_exit(::write(answer[1], bytes.constData(), size_t(bytes.size())) == bytes.size() ? 0 : 3);
    }
    ::close(answer[1]);
    QByteArray bytes;
    char buffer[256];
    ssize_t count;
    // This ends when the last write end closes, so the parent had to close its own first. Waiting
    // for the child comes afterwards, or a child blocked on a full pipe would never exit.
    while ((count = ::read(answer[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, qsizetype(count));
    ::close(answer[0]);
    int status = 0;
    // After a failed fork child is -1, which waitpid would take to mean whichever child ends next,
    // so that is tested first.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child did not answer (status " << status << ")";
        return std::nullopt;
    }
    if (bytes == "-")
        return std::nullopt;
    return BlockedPart{QFile::decodeName(bytes.mid(1)), bytes.startsWith('d')};
}

TEST(FilesTest, TheFirstBlockedPartIsTheFolderThatCannotBeOpenedOrTheFileThatCannotBeRead) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("a/b"));
    const QString file = folder + QStringLiteral("/database.sqlite");
    writeFile(file, "x");
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions searchable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    for (const QString& reached : {home.path(), home.file(QStringLiteral("a")), folder})
        ASSERT_TRUE(QFile::setPermissions(reached, searchable));
    ASSERT_TRUE(QFile::setPermissions(file, readable));
    EXPECT_FALSE(firstBlockedPartForAUser(file));
    // A missing part is not a blocked one: folder a can be searched, and what is not there gives
    // an empty answer.
    EXPECT_FALSE(firstBlockedPartForAUser(home.file(QStringLiteral("a/missing/file"))));
    // A folder needs only searching, the file only reading.
    const QFile::Permissions searchOnly =
        QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    struct Case {
        QString changed;
        QFile::Permissions permissions;
        std::optional<QString> blocked;
        bool isFolder;
    };
    // Without its search bits b is blocked although others may still list it. When a is closed, a
    // is the answer and not something below it, since the first blocked part from the top counts.
    const Case cases[] = {
        {file, QFile::WriteOwner, file, false},
        {folder, readable, folder, true},
        {home.file(QStringLiteral("a")), QFile::ReadOwner, home.file(QStringLiteral("a")), true},
        {folder, searchOnly, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed.toStdString());
        const QFile::Permissions before = QFile::permissions(c.changed);
        ASSERT_TRUE(QFile::setPermissions(c.changed, c.permissions));
        const std::optional<BlockedPart> blocked = firstBlockedPartForAUser(file);
        // Put back before the checks, since ASSERT_EQ leaves the test at once and the next case
        // expects the old permissions.
        QFile::setPermissions(c.changed, before);
        ASSERT_EQ(blocked.has_value(), c.blocked.has_value());
        if (blocked) {
            EXPECT_EQ(blocked->path.toStdString(), c.blocked->toStdString());
            EXPECT_EQ(blocked->isFolder, c.isFolder);
        }
    }
}

} // namespace
