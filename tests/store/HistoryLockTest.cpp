/*
 * Takes the lock of one history folder through its real path and through a symbolic link, and
 * checks that both count as one history. One lock object lives through the steps, so refusals and
 * the holder's word come before the release.
 */
#include "store/HistoryLock.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillby;

namespace {

TEST(HistoryLock, OneHolderPerHistoryWhicheverWayItIsReached) {
    test::TempHome home;
    const QString folder = home.file("data/com.quorvath.quillkit");
    const QString linked = home.file("linked/com.quorvath.quillkit");
    std::shared_ptr<HistoryLock> lock = HistoryLock::take(folder);
    ASSERT_TRUE(lock) << "the folder is made for it";
    ASSERT_TRUE(QFile::link(home.file("data"), home.file("linked")));

    EXPECT_FALSE(HistoryLock::take(folder)) << "a second start in this very process";
    EXPECT_FALSE(HistoryLock::take(linked));
    EXPECT_EQ(HistoryLock::heldHere(linked), lock);

    EXPECT_FALSE(HistoryLock::holderWord(linked)) << "no word yet";
    lock->leaveWord("/run/user/1000/socket");
    EXPECT_EQ(HistoryLock::holderWord(linked), "/run/user/1000/socket");
    // A word half written is no word.
    test::writeFile(folder + "/" + HistoryLock::fileName, "/run/user/10");
    EXPECT_FALSE(HistoryLock::holderWord(folder));

    // The lock that heldHere returned above was a temporary, so this drops the test's last
    // reference; a kept copy would keep the folder taken.
    lock.reset();
    EXPECT_FALSE(HistoryLock::heldHere(folder));
    EXPECT_TRUE(HistoryLock::take(linked)) << "free once its holder went";
}

} // namespace
