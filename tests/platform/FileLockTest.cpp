/*
 * Takes a FileLock, then tries to take it again by other routes: directly, through a linked
 * folder, after its holder went, and while a forked child is still running. The holder sits in an
 * optional, so leaving its scope or resetting it is what lets the lock go.
 */
#include "platform/FileLock.h"

#include "platform/PlatformError.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

TEST(FileLock, KeepsOutEveryOtherHolderWhateverTheirPathUntilItGoes) {
    TempHome home;
    QDir().mkpath(home.file("real"));
    ASSERT_TRUE(QFile::link(home.file("real"), home.file("linked")));
    const QString path = home.file("real/running.lock");
    {
        std::optional<FileLock> first = FileLock::tryTake(path);
        ASSERT_TRUE(first);
        // In Qt's permission bits 0x0077 covers group and others, so a file of mode 0600 passes
        // and one of 0640 does not.
        EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << "only the owner may read the word in it";
        EXPECT_FALSE(FileLock::tryTake(path)) << "a second holder of this very process";
        EXPECT_FALSE(FileLock::tryTake(home.file("linked/running.lock"))) << "through a linked folder";

        first->write("a longer word\n");
        // Shorter than the first word on purpose: written over it without truncation, the file
        // would still end in "ger word".
        first->write("word\n");
        EXPECT_EQ(readWholeFile(path), "word\n") << "the new word replaces the old one whole";
    }
    EXPECT_TRUE(FileLock::tryTake(home.file("linked/running.lock"))) << "free once its holder went";
}

TEST(FileLock, AChildOfItsHolderDoesNotKeepIt) {
    TempHome home;
    const QString path = home.file("running.lock");
    std::optional<FileLock> lock = FileLock::tryTake(path);
    ASSERT_TRUE(lock);
    // The pipe closes in the child when it has started its program.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char byte;
    // The read returns zero once exec has closed the last write end, which is why the parent
    // closed its own first. An interrupted read is tried again.
    while (::read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(started[0]);

    // The child sleeps for 30 seconds, so it is still running when the lock is taken again.
    lock.reset();
    EXPECT_TRUE(FileLock::tryTake(path)) << "the child still holds the lock its parent let go";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(FileLock, ALinkInItsPlaceIsRefused) {
    TempHome home;
    writeFile(home.file("elsewhere"), "");
    ASSERT_TRUE(QFile::link(home.file("elsewhere"), home.file("running.lock")));
    try {
        FileLock::tryTake(home.file("running.lock"));
        FAIL() << "a lock taken through a link";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code, ELOOP);
    }
}

} // namespace
