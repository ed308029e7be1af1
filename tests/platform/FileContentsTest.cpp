/*
 * Reads files back whole with readWholeFile and checks how it refuses what is over the caller's
 * limit, missing or no file at all.
 */
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "support/TempHome.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace quillby;

TEST(ReadWholeFile, ReadsEveryByteAndRefusesWhatIsNoReadableFile) {
    test::TempHome home;
    // Three mebibytes and seven bytes: the size is no round number, so a short last piece would be
    // missed if it were lost.
    QByteArray bytes(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31);
    test::writeFile(home.file(QStringLiteral("image.png")), bytes);
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("image.png"))), bytes);
    test::writeFile(home.file(QStringLiteral("empty")), {});
    EXPECT_TRUE(readWholeFile(home.file(QStringLiteral("empty"))).isEmpty());

    // A file larger than what the caller can hold is refused, however small it was said to be.
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("image.png")), bytes.size()), bytes);
    // One byte less than the file holds must already fail, while a limit equal to its size passed
    // above.
    try {
        readWholeFile(home.file(QStringLiteral("image.png")), bytes.size() - 1);
        ADD_FAILURE() << "read past the limit";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code, EFBIG);
    }

    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("folder.png")));
    // The message must name the file, since the code alone does not say which path failed.
    for (const auto& [name, code] : {std::pair{"missing.png", ENOENT}, std::pair{"folder.png", EINVAL}}) {
        try {
            readWholeFile(home.file(QString::fromLatin1(name)));
            ADD_FAILURE() << name;
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.domain, PlatformError::posixDomain) << name;
            EXPECT_EQ(error.code, code) << name;
            EXPECT_TRUE(error.message.contains(QString::fromLatin1(name))) << error.message.toStdString();
        }
    }
}
