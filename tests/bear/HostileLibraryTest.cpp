#include "SaverFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;
using OddFile = BearSim::OddFile;

const QByteArray secret = QByteArrayLiteral("a file of this user's that is none of Bear's business");

// Damaged and unusual libraries, as a new user's Bear may hold them, saved by the real pass.
struct HostileLibraryTest : SaverFixture {
    // The attachments of the note's newest version: file name and whether a copy was stored.
    std::vector<std::pair<QString, bool>> newestAttachments(const QString& id) {
        const auto versions = history()->versionsOfNote(id);
        if (versions.empty())
            return {};
        const auto content = history()->versionContent(versions.front().id);
        std::vector<std::pair<QString, bool>> result;
        for (const SavedAttachment& attachment : content->attachments)
            result.emplace_back(attachment.filename, attachment.file.has_value());
        return result;
    }

    // Whether any stored copy, finished or under way, holds these bytes.
    bool historyHolds(const QByteArray& bytes) {
        const QDir folder(history()->attachmentsFolder());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (readFile(folder.filePath(name)) == bytes)
                return true;
        }
        return false;
    }

    bool anyTemporaryCopy() {
        return !QDir(history()->attachmentsFolder())
                    .entryList({HistoryStore::incomingPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)
                    .isEmpty();
    }

    // A file and a folder outside "Local Files" that hold the secret under the attachment's name.
    QString outsideFile() {
        const QString path = home.file(QStringLiteral("private/odd.png"));
        writeFile(path, secret);
        return path;
    }

    // A note with a good attachment and one whose file the test replaces.
    QString noteWithTwoAttachments() {
        const QString id = sim->createNote(QStringLiteral("Two attachments"));
        sim->addAttachment(id, QStringLiteral("good.png"), "good bytes");
        sim->addAttachment(id, QStringLiteral("odd.png"), "odd bytes");
        return id;
    }
};

TEST_F(HostileLibraryTest, AnAttachmentThatIsNotARegularFileIsSavedAsNotOnDisk) {
    for (const OddFile kind : {OddFile::folder, OddFile::fifo, OddFile::socket}) {
        SCOPED_TRACE(int(kind));
        const QString id = noteWithTwoAttachments();
        sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), kind);

        // A FIFO must not hold the pass in its open for ever, nor anything end it.
        EXPECT_TRUE(pass().is(Kind::saving));
        EXPECT_EQ(newestAttachments(id),
                  (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                         {QStringLiteral("odd.png"), false}}));
        EXPECT_FALSE(anyTemporaryCopy());
    }
}

TEST_F(HostileLibraryTest, AnAttachmentBearsFileCannotBeOpenedIsLeftOutWithOneLogLine) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    const QString id = noteWithTwoAttachments();
    const QString path = sim->attachmentPath(id, QStringLiteral("odd.png"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    LogCapture log;

    EXPECT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(newestAttachments(id),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                     {QStringLiteral("odd.png"), false}}));
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines().front().contains(path));
}

TEST_F(HostileLibraryTest, ALinkThatLeadsOutOfLocalFilesCopiesNothingFromThere) {
    struct Case {
        const char* name;
        OddFile kind;
        std::function<QString(HostileLibraryTest&)> target;
    };
    const Case cases[] = {
        {"absolute file link", OddFile::fileLink, [](HostileLibraryTest& t) { return t.outsideFile(); }},
        {"relative file link", OddFile::fileLink,
         [](HostileLibraryTest& t) {
             t.outsideFile();
             return QStringLiteral("../../../../../../../private/odd.png");
         }},
        {"folder link", OddFile::folderLink,
         [](HostileLibraryTest& t) { return QFileInfo(t.outsideFile()).path(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = noteWithTwoAttachments();
        const QString target = c.target(*this);
        sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), c.kind, target);
        ASSERT_EQ(readFile(sim->attachmentPath(id, QStringLiteral("odd.png"))), secret) << "the link works";
        LogCapture log;

        EXPECT_TRUE(pass().is(Kind::saving));
        EXPECT_EQ(newestAttachments(id),
                  (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                         {QStringLiteral("odd.png"), false}}));
        EXPECT_FALSE(historyHolds(secret));
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.lines().front().contains(QStringLiteral("odd.png")));
    }
}

TEST_F(HostileLibraryTest, ALinkThatStaysInsideLocalFilesIsCopied) {
    const QString id = noteWithTwoAttachments();
    sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), OddFile::fileLink,
                               sim->attachmentPath(id, QStringLiteral("good.png")));
    EXPECT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(newestAttachments(id),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                     {QStringLiteral("odd.png"), true}}));
}

TEST_F(HostileLibraryTest, RowsThatShareAnIdAreOneNote) {
    struct Case {
        const char* name;
        bool copyDeleted;
        bool originalDeleted;
        const char* savedText;
    };
    const Case cases[] = {
        {"two live rows", false, false, "Original"},
        {"a deleted row after the live one", true, false, "Original"},
        {"a deleted row before the live one", false, true, "Copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = sim->createNote(QStringLiteral("Original"));
        const int64_t original = sim->pk(id);
        sim->duplicateNoteRow(id, QStringLiteral("Copy"), c.copyDeleted);
        if (c.originalDeleted)
            sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZPERMANENTLYDELETED = 1 WHERE Z_PK = ?"),
                          {SQLValue::integer(original)});

        for (const bool fullCheck : {true, false, false}) {
            LogCapture log;
            EXPECT_TRUE(pass(fullCheck).is(Kind::saving));
            ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.lines().front().contains(id));
        }
        const auto versions = history()->versionsOfNote(id);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(history()->versionContent(versions.front().id)->text, QString::fromLatin1(c.savedText));
        EXPECT_FALSE(history()->noteSummary(id)->gone);
    }
}

} // namespace
