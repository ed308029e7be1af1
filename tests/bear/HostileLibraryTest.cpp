/*
 * Puts damage and oddities into a simulated Bear library, lets the saver run over it and reads the
 * history back to see what was kept. The cases cover attachments that are no regular files or lead
 * elsewhere through links, rows that share an id, NUL characters in the text and locked notes
 * without their data. Most tests go through pass(), while two call the copying or the saving
 * directly, to change the files after the note was read. Throughout, one bad item must cost no
 * more than itself: the pass still ends as saving and the good attachment beside it is stored.
 */
#include "SaverFixture.h"
#include "support/FileFault.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <cerrno>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;
using OddFile = BearSim::OddFile;

// Bytes that no attachment of these tests has, so finding them in the history proves that
// something was copied from outside Bear's folder.
const QByteArray secret = QByteArrayLiteral("a file of this user's that is none of Bear's business");

QStringList titles(const std::vector<NoteSummary>& notes) {
    QStringList result;
    for (const NoteSummary& note : notes)
        result << note.title;
    return result;
}

// Damaged and unusual libraries, as a new user's Bear may hold them, saved by the real pass.
struct HostileLibraryTest : SaverFixture {
    // The attachments of the note's newest version: file name and whether a copy was stored.
    std::vector<std::pair<QString, bool>> newestAttachments(const QString& id) {
        // Versions come newest first, so the front one is the latest. A note never saved gives an
        // empty list.
        const auto versions = history()->versionsOfNote(id);
        if (versions.empty())
            return {};
        const auto content = history()->versionContent(versions.front().id);
        std::vector<std::pair<QString, bool>> result;
        // An attachment that could not be copied is still listed by name, with no stored file.
        // That is how the tests tell "not on disk" from "forgotten".
        for (const SavedAttachment& attachment : content->attachments)
            result.emplace_back(attachment.filename, attachment.file.has_value());
        return result;
    }

    // Whether any stored copy, finished or under way, holds these bytes.
    bool historyHolds(const QByteArray& bytes) {
        // Hidden files are listed too, so a copy under a temporary name is also compared. The
        // match is on a file's whole content.
        const QDir folder(history()->attachmentsFolder());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (readFile(folder.filePath(name)) == bytes)
                return true;
        }
        return false;
    }

    // Looks for names that begin with the prefix of unfinished copies. After a pass none may
    // remain, including those for attachments that were given up.
    bool anyTemporaryCopy() {
        return !QDir(history()->attachmentsFolder())
                    .entryList({HistoryStore::incomingPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)
                    .isEmpty();
    }

    // A file and a folder outside "Local Files" that hold the secret under the attachment's name.
    QString outsideFile() {
        // The file name has to be that of the replaced attachment: when a link takes the place of
        // the attachment's folder, the path inside it still ends in odd.png and must lead here.
        const QString path = home.file(QStringLiteral("private/odd.png"));
        writeFile(path, secret);
        return path;
    }

    // A note with a good attachment and one whose file the test replaces.
    QString noteWithTwoAttachments() {
        // The order is relied on: good.png is the first attachment and odd.png the second, both in
        // the loaded note and in the saved version.
        const QString id = sim->createNote(QStringLiteral("Two attachments"));
        sim->addAttachment(id, QStringLiteral("good.png"), "good bytes");
        sim->addAttachment(id, QStringLiteral("odd.png"), "odd bytes");
        return id;
    }
};

// Each round adds a note and leaves the earlier ones with their odd files in the library, so the
// later passes meet those as well.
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

// The note is read before its file is swapped, as the worker gets it from a batch read a moment earlier.
TEST_F(HostileLibraryTest, ACopyAheadOpensBearsFileAsTheSaveDoes) {
    // The links are included here because this function opens the file by itself, outside a pass,
    // and has to refuse them just as firmly.
    const auto kinds = {OddFile::folder, OddFile::fifo, OddFile::socket, OddFile::fileLink,
                        OddFile::folderLink};
    for (const OddFile kind : kinds) {
        SCOPED_TRACE(int(kind));
        const QString id = noteWithTwoAttachments();
        const auto loaded = saver->bear.read(
            [&](SQLiteConnection& connection) { return saver->bear.loadNote(sim->pk(id), connection); });
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->files.size(), 2u);
        // The location must be known, or the empty result below would come from a missing path and
        // not from the way the file is opened.
        ASSERT_TRUE(loaded->files[1].location);
        // A file link needs the outside file as its target and a folder link the folder around it.
        // The other kinds have no target.
        const QString target = kind == OddFile::fileLink     ? outsideFile()
                               : kind == OddFile::folderLink ? QFileInfo(outsideFile()).path()
                                                             : QString();
        sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), kind, target);
        const QString folder = history()->attachmentsFolder();

        const auto good = copyAttachmentAhead(loaded->files[0], folder);
        ASSERT_TRUE(good);
        EXPECT_EQ(readFile(good->file->path), QByteArray("good bytes"));
        // The refusal is an empty result and no exception, so a caller can go on with the next
        // attachment.
        EXPECT_FALSE(copyAttachmentAhead(loaded->files[1], folder));
        EXPECT_FALSE(historyHolds(secret));
    }
}

TEST_F(HostileLibraryTest, AnAttachmentBearsFileCannotBeOpenedIsLeftOutWithOneLogLine) {
    const QString id = noteWithTwoAttachments();
    const QString path = sim->attachmentPath(id, QStringLiteral("odd.png"));
    // Injected, since file permissions do not stop the superuser that CI runs as.
    const ReadFault refused(path, EACCES);
    // Capturing begins after the note is set up, so the count below takes in just what the pass
    // writes.
    LogCapture log;

    EXPECT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(newestAttachments(id),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                     {QStringLiteral("odd.png"), false}}));
    // One line for the one file, naming its path. The pass itself still ends as saving, since a
    // file that cannot be read is no reason to stop.
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines().front().contains(path));
}

TEST_F(HostileLibraryTest, ALinkThatLeadsOutOfLocalFilesCopiesNothingFromThere) {
    // The target is a function because it needs the running test's home folder and has to write
    // the outside file there before the link is made.
    struct Case {
        const char* name;
        OddFile kind;
        std::function<QString(HostileLibraryTest&)> target;
    };
    const Case cases[] = {
        {"absolute file link", OddFile::fileLink, [](HostileLibraryTest& t) { return t.outsideFile(); }},
        {"relative file link", OddFile::fileLink,
         [](HostileLibraryTest& t) {
             // Called for its effect of writing the file. The path it returns is not needed, since
             // the link below is relative.
             t.outsideFile();
             // A relative link is resolved from the folder that holds it, so the seven steps up
             // lead from the attachment's folder to the home folder.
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
        // Without this check a link with the wrong number of steps would lead nowhere, and the
        // test would pass without having tried anything.
        ASSERT_EQ(readFile(sim->attachmentPath(id, QStringLiteral("odd.png"))), secret) << "the link works";
        LogCapture log;

        EXPECT_TRUE(pass().is(Kind::saving));
        EXPECT_EQ(newestAttachments(id),
                  (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                         {QStringLiteral("odd.png"), false}}));
        EXPECT_FALSE(historyHolds(secret));
        // Still one line in the later rounds, although the notes of the earlier rounds keep their
        // links: a note already saved and unchanged isn't reported again.
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.lines().front().contains(QStringLiteral("odd.png")));
    }
}

TEST_F(HostileLibraryTest, AFolderSwappedForALinkAfterBearsFolderWasReadCopiesNothingFromThere) {
    const QString id = noteWithTwoAttachments();
    // Reading the note by hand gives a moment between finding the file and copying it, which a
    // pass would not leave open.
    const BearLibrary library(bearDataFolder(home.path()));
    const auto note =
        library.read([&](SQLiteConnection& connection) { return library.loadNote(sim->pk(id), connection); });
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->files.at(1).location) << "the file was there when Bear's folder was read";

    // Between the loader's look and the copy, the attachment's own folder becomes a link to elsewhere.
    sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), OddFile::folderLink,
                               QFileInfo(outsideFile()).path());
    // The path found earlier now leads to the outside file, so a copy that simply opened it would
    // take the secret. The folders on the way have to be checked when the file is opened, not just
    // when it is found.
    ASSERT_EQ(readFile(*note->files.at(1).location), secret) << "the link works";
    LogCapture log;

    // Saved directly, since a pass would read the folder anew and see the link. The result is true
    // although an attachment is left out: the note's text is worth a version without it.
    EXPECT_TRUE(history()->save(*note, markDigest(QStringLiteral("swapped")), now));
    EXPECT_EQ(newestAttachments(id),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                     {QStringLiteral("odd.png"), false}}));
    EXPECT_FALSE(historyHolds(secret));
    EXPECT_FALSE(anyTemporaryCopy());
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines().front().contains(QStringLiteral("odd.png")));
}

TEST_F(HostileLibraryTest, ALinkThatStaysInsideLocalFilesIsCopied) {
    const QString id = noteWithTwoAttachments();
    // What counts is where a link leads and not that it is one. This one ends at the other
    // attachment of the same note, so both names get a stored copy.
    sim->replaceAttachmentFile(id, QStringLiteral("odd.png"), OddFile::fileLink,
                               sim->attachmentPath(id, QStringLiteral("good.png")));
    EXPECT_TRUE(pass().is(Kind::saving));
    EXPECT_EQ(newestAttachments(id),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("good.png"), true},
                                                     {QStringLiteral("odd.png"), true}}));
}

// Whichever row stands for the id, the note must have one version, and further passes must not
// take the other row for a change.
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
        // The key is taken while the id still belongs to one row. After the duplication the id
        // alone could not tell the two apart.
        const int64_t original = sim->pk(id);
        sim->duplicateNoteRow(id, QStringLiteral("Copy"), c.copyDeleted);
        // duplicateNoteRow can mark just the copy as deleted. The original is marked by its key,
        // because a condition on the id would hit both rows.
        if (c.originalDeleted)
            sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZPERMANENTLYDELETED = 1 WHERE Z_PK = ?"),
                          {SQLValue::integer(original)});

        // One full pass and two ordinary ones, each of which has to name the id in its single log
        // line. From the second case on the library holds more than one shared id, and a pass
        // still writes one line.
        for (const bool fullCheck : {true, false, false}) {
            LogCapture log;
            EXPECT_TRUE(pass(fullCheck).is(Kind::saving));
            ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.lines().front().contains(id));
        }
        const auto versions = history()->versionsOfNote(id);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(history()->versionContent(versions.front().id)->text, QString::fromLatin1(c.savedText));
        // The deleted row must not make the note count as gone while the other row is live.
        EXPECT_FALSE(history()->noteSummary(id)->gone);
    }
}

TEST_F(HostileLibraryTest, AmongRowsThatShareAnIdTheOneInBearStandsForIt) {
    // A row has exactly one of these states. In a failure's trace they appear as 0, 1 and 2.
    enum State { live, trashed, deleted };
    struct Case {
        State original;
        State copy;
        // Absent: the note is gone and nothing is saved.
        const char* savedText;
        bool savedTrashed;
    };
    // All nine pairs. A live row wins over a trashed one and a trashed one over a deleted one, and
    // between equals the original stands. For example, a deleted original with a trashed copy
    // gives the text "Copy" and a note in the trash.
    const Case cases[] = {
        {live, live, "Original", false},      {live, trashed, "Original", false},
        {live, deleted, "Original", false},   {trashed, live, "Copy", false},
        {trashed, trashed, "Original", true}, {trashed, deleted, "Original", true},
        {deleted, live, "Copy", false},       {deleted, trashed, "Copy", true},
        {deleted, deleted, nullptr, false},
    };
    // Both columns are written each time, so a row takes on the wanted state whatever it had
    // before. The comparisons give 1 for the matching column and 0 for the other, and a live row
    // gets 0 in both.
    const auto put = [&](int64_t pk, State state) {
        sim->db().run(
            QStringLiteral("UPDATE ZSFNOTE SET ZTRASHED = ?, ZPERMANENTLYDELETED = ? WHERE Z_PK = ?"),
            {SQLValue::integer(state == trashed), SQLValue::integer(state == deleted),
             SQLValue::integer(pk)});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "original " << c.original << ", copy " << c.copy);
        const QString id = sim->createNote(QStringLiteral("Original"));
        const int64_t original = sim->pk(id);
        const int64_t copy = sim->duplicateNoteRow(id, QStringLiteral("Copy"));
        put(original, c.original);
        put(copy, c.copy);

        // The ordinary pass after the full one has to choose the same row, or the other text would
        // be saved as a second version.
        for (const bool fullCheck : {true, false})
            EXPECT_TRUE(pass(fullCheck).is(Kind::saving));
        const auto versions = history()->versionsOfNote(id);
        // With both rows deleted there is no version to look into, so the checks below are
        // skipped.
        if (!c.savedText) {
            EXPECT_TRUE(versions.empty());
            continue;
        }
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(history()->versionContent(versions.front().id)->text, QString::fromLatin1(c.savedText));
        EXPECT_EQ(history()->noteSummary(id)->trashed, c.savedTrashed);
    }
}

TEST_F(HostileLibraryTest, EditsOfTheLiveRowBesideATrashedCopyAreSaved) {
    const QString id = sim->createNote(QStringLiteral("Old copy"));
    const int64_t trashedRow = sim->pk(id);
    sim->trashNote(id);
    const int64_t liveRow = sim->duplicateNoteRow(id, QStringLiteral("Being edited"));
    // The copy was made from a row in the trash, so its marks are cleared by key. The original
    // stays trashed.
    sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZTRASHED = 0, ZTRASHEDDATE = NULL WHERE Z_PK = ?"),
                  {SQLValue::integer(liveRow)});
    // The trashed row has the lower key, so choosing simply the first row would follow the old
    // copy and miss the edits.
    ASSERT_LT(trashedRow, liveRow);
    ASSERT_TRUE(pass().is(Kind::saving));

    // The modification date moves with the text, as in a real edit, and just in the live row. The
    // trashed row is left as it was.
    sim->db().run(QStringLiteral("UPDATE ZSFNOTE SET ZTEXT = ?, ZMODIFICATIONDATE = ZMODIFICATIONDATE + 60 "
                                 "WHERE Z_PK = ?"),
                  {SQLValue::text(QStringLiteral("Being edited\nmore")), SQLValue::integer(liveRow)});
    ASSERT_TRUE(pass().is(Kind::saving));
    const auto versions = history()->versionsOfNote(id);
    // Two versions: the live row's text from the first pass and the edited one. The trashed text
    // "Old copy" never became a version, or there would be three.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(history()->versionContent(versions.front().id)->text, QStringLiteral("Being edited\nmore"));
    EXPECT_FALSE(history()->noteSummary(id)->trashed);
}

TEST_F(HostileLibraryTest, ANoteHoldingNulCharactersIsSavedAndFoundWhole) {
    // Built from a QChar, which gives a string of length one. The character then sits in the
    // middle of both the title and the body, where code that takes it for an end would cut the
    // text.
    const QString nul(QChar(0));
    const QString title = QStringLiteral("Before") + nul + QStringLiteral("after");
    const QString text =
        QStringLiteral("# ") + title + QStringLiteral("\nbody") + nul + QStringLiteral("rest");
    const QString id = sim->createNote(text);
    ASSERT_EQ(sim->noteText(id), text) << "Bear holds it whole";

    // The passes after the first compare Bear's text with the saved one. If either were cut at the
    // NUL they would differ, and a second version would appear.
    for (const bool fullCheck : {false, true, false})
        EXPECT_TRUE(pass(fullCheck).is(Kind::saving));
    const auto versions = history()->versionsOfNote(id);
    ASSERT_EQ(versions.size(), 1u) << "each pass reads what the last one saved";
    EXPECT_EQ(versions.front().title, title);
    EXPECT_EQ(history()->versionContent(versions.front().id)->text, text);
    EXPECT_EQ(history()->noteSummary(id)->title, title);
    // The search text begins with the NUL, so a search that stopped there would look for an empty
    // string. The title has to come back whole as well.
    EXPECT_EQ(titles(history()->searchNotes(NotePlace::inBear, nul + QStringLiteral("aft"))),
              QStringList{title});
}

TEST_F(HostileLibraryTest, ALockedNoteWithoutItsEncryptedDataIsHeldBackUntilBearHasItAgain) {
    const QString id = sim->createNote(QStringLiteral("# Secret\nfirst"));
    sim->lockNote(id);
    ASSERT_TRUE(pass().is(Kind::saving));
    ASSERT_EQ(history()->versionsOfNote(id).size(), 1u);

    sim->dropEncryptedData(id);
    // The second number counts the notes held back: 1 while the encrypted data is missing, and 0
    // again below once the edit has brought it back.
    EXPECT_EQ(pass(), SavingState::saving(now, 1));
    EXPECT_EQ(history()->versionsOfNote(id).size(), 1u) << "nothing to save without the data";

    sim->editNote(id, QStringLiteral("# Secret\nsecond"));
    EXPECT_EQ(pass(), SavingState::saving(now, 0));
    const auto versions = history()->versionsOfNote(id);
    // The version from before the loss is kept and the new one added. No empty version was saved
    // for the time between.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_TRUE(history()->versionContent(versions.front().id)->locked->hasContent());
}

// The single oddities must also not disturb each other, so they are put into one library among
// ordinary notes and saved in one pass.
TEST_F(HostileLibraryTest, AFullPassOverALibraryWithAllOfThisEndsAndSavesEveryOtherNote) {
    const std::vector<QString> plain =
        sim->seed(SeedOptions{.count = 60, .attachmentShare = 0.2, .textBytes = 300});
    const QString twice = sim->createNote(QStringLiteral("Twice"));
    sim->duplicateNoteRow(twice, QStringLiteral("Twice again"));
    const QString deletedBeside = sim->createNote(QStringLiteral("Deleted beside"));
    sim->duplicateNoteRow(deletedBeside, QStringLiteral("Deleted copy"), true);
    std::vector<QString> odd;
    for (const OddFile kind :
         {OddFile::folder, OddFile::fifo, OddFile::socket, OddFile::fileLink, OddFile::folderLink}) {
        odd.push_back(noteWithTwoAttachments());
        const QString target = kind == OddFile::fileLink     ? outsideFile()
                               : kind == OddFile::folderLink ? QFileInfo(outsideFile()).path()
                                                             : QString();
        sim->replaceAttachmentFile(odd.back(), QStringLiteral("odd.png"), kind, target);
    }
    // The one note here that cannot be saved. It is kept out of the list of saved notes below and
    // accounts for the 1 in both states.
    const QString noData = sim->createNote(QStringLiteral("# Locked\nwithout data"));
    sim->lockNote(noData);
    sim->dropEncryptedData(noData);

    std::vector<SavingState> progress;
    EXPECT_EQ(pass(true, &progress), SavingState::saving(now, 1));
    // An ordinary pass gives the same state: the note held back is still counted, and the versions
    // counted below show that nothing was saved twice.
    EXPECT_EQ(pass(false), SavingState::saving(now, 1));

    std::vector<QString> saved = plain;
    saved.insert(saved.end(), {twice, deletedBeside});
    saved.insert(saved.end(), odd.begin(), odd.end());
    for (const QString& id : saved) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(history()->versionsOfNote(id).size(), 1u);
        EXPECT_FALSE(history()->noteSummary(id)->gone);
    }
    // Position 0 is good.png, which must have its copy whatever became of the attachment beside
    // it.
    for (const QString& id : odd)
        EXPECT_EQ(newestAttachments(id).at(0), std::pair(QStringLiteral("good.png"), true));
    EXPECT_TRUE(history()->versionsOfNote(noData).empty());
    EXPECT_FALSE(historyHolds(secret));
    EXPECT_FALSE(anyTemporaryCopy());
    ASSERT_FALSE(progress.empty());
    // The total counts the note held back, the finished number doesn't. With 60 seeded notes, the
    // two with a second row and five with odd files, the last report is 67 of 68.
    EXPECT_EQ(progress.back(), SavingState::firstSave(int64_t(saved.size()), int64_t(saved.size()) + 1));
}

} // namespace
