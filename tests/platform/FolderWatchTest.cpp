/*
 * Watches a folder through a callback that tells a change from the folder's own end, and reads
 * size, time, file number and free space of paths, with empty answers for what is missing.
 */
#include "platform/FolderWatch.h"

#include "platform/FileAttributes.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace quillby;

using test::waitFor;

TEST(FolderWatchTest, ReportsChangesAndTheFolderGoing) {
    test::TempHome home;
    const QString folder = home.file(QStringLiteral("watched"));
    QDir().mkpath(folder);
    int changes = 0;
    bool gone = false;
    auto watch = FolderWatch::open(folder, [&](bool folderGone) {
        ++changes;
        // Stays true once set, so a later callback for an ordinary change cannot take it back.
        gone = gone || folderGone;
    });
    ASSERT_TRUE(watch);
    test::writeFile(folder + QStringLiteral("/database.sqlite"), "x");
    EXPECT_TRUE(waitFor([&] { return changes > 0; }));
    EXPECT_FALSE(gone);

    // A rename ends the watch too, although the folder lives on under its new name.
    ASSERT_TRUE(QDir().rename(folder, home.file(QStringLiteral("moved"))));
    EXPECT_TRUE(waitFor([&] { return gone; }));
    EXPECT_TRUE(watch->isDead());
    EXPECT_FALSE(FolderWatch::open(folder, {}));
}

TEST(FileAttributesTest, ReadsStampPartsOrNothing) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("f"));
    // A missing file is no error here: the result equals a default FileAttributes.
    EXPECT_EQ(fileAttributes(path), FileAttributes{});
    test::writeFile(path, "12345");
    const FileAttributes attributes = fileAttributes(path);
    EXPECT_EQ(attributes.size, 5);
    EXPECT_TRUE(attributes.modifiedNanoseconds.has_value());
    EXPECT_TRUE(attributes.fileNumber.has_value());
    EXPECT_GT(availableCapacity(home.path()).value_or(0), 0u);
    EXPECT_FALSE(availableCapacity(home.file(QStringLiteral("missing/deeper"))).has_value());
}
