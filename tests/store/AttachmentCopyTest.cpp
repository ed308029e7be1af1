/*
 * Copies attachments into a history store and checks the file names, database rows and leftovers
 * that result. A stored file is named after the SHA-256 digest of its bytes plus a cleaned
 * extension. A row in bear_files ties a source file to it, and a row in attachments stands for the
 * stored file itself. Temporary copies are known by names starting with .incoming-, and several
 * tests check that none is left, after failures too.
 */
#include "SaveFixtures.h"
#include "platform/FileAttributes.h"
#include "platform/PlatformError.h"
#include "support/FileFault.h"
#include "support/HistoryStoreTestPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

QString sha256(const QByteArray& bytes) {
    return hexDigits(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

// Members are built in this order and destroyed in reverse: the store lives in the home folder,
// and db refers to the connection of that store, so it must not be used once store is replaced.
struct AttachmentCopyTest : testing::Test {
    TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));
    SQLiteConnection& db = HistoryStoreTestPeer::db(*store);

    QString source(const QString& name) const { return home.file(QStringLiteral("bear/") + name); }
    BearFile file(const QString& id, const QString& name, const std::optional<QByteArray>& bytes) {
        return bearFile(id, source(id + QLatin1Char('/') + name), bytes);
    }
    // The table name is pasted into the SQL as it stands, so pass it a literal from the test.
    int64_t rows(const char* table) {
        return count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    }
    bool anyTemporaryCopy() {
        for (const QString& name : attachmentNames(*store))
            if (name.startsWith(QStringLiteral(".incoming-")))
                return true;
        return false;
    }
};

} // namespace

TEST(StoredFileName, KeepsShortAlphanumericExtensionsLowercased) {
    const QString digest(64, QLatin1Char('d'));
    struct Case {
        const char* location;
        const char* extension;
    };
    // The extension is what follows the last dot of the file name. Its ASCII letters and digits
    // are kept and lowercased, so J-p_G gives jpg and Ézz gives zz. Twelve characters stay, while
    // thirteen drop the extension whole instead of cutting it. A dot that starts or ends the name,
    // or stands in a folder's name, gives none.
    const Case cases[] = {
        {"/b/F/Photo.JPG", "jpg"},
        {"/b/F/archive.tar.gz", "gz"},
        {"/b/F/README", ""},
        {"/b/F/twelve.abcdef123456", "abcdef123456"},
        {"/b/F/thirteen.abcdef1234567", ""},
        {"/b/F/odd.J-p_G", "jpg"},
        {"/b/F/only.-_~", ""},
        {"/b/F/accent.Ézz", "zz"},
        {"/b/F/.hidden", ""},
        {"/b/F/trailing.", ""},
        {"/b/folder.d/plain", ""},
    };
    for (const Case& c : cases) {
        const QString extension = QString::fromUtf8(c.extension);
        EXPECT_EQ(storedFileName(digest, QString::fromUtf8(c.location)),
                  extension.isEmpty() ? digest : digest + QLatin1Char('.') + extension)
            << c.location;
    }
}

TEST(FileDigest, HashesFilesOfAnySizeAndThrowsForAMissingOne) {
    TempHome home;
    // Over two mebibytes and no round number, so the digest has to take in a short last piece. The
    // bytes repeat every 251, which does not line up with blocks of a power of two, so swapped or
    // repeated blocks would change the digest.
    QByteArray big(2 * 1024 * 1024 + 123, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) % 251);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("x"), big}) {
        writeFile(home.file(QStringLiteral("f")), bytes);
        EXPECT_EQ(fileDigest(home.file(QStringLiteral("f"))), sha256(bytes));
    }
    EXPECT_THROW(fileDigest(home.file(QStringLiteral("missing"))), PlatformError);
    EXPECT_THROW(fileDigest(home.path()), PlatformError) << "a folder cannot be read";
}

TEST(CopyFileIfPresent, AMissingSourceCreatesNothing) {
    TempHome home;
    const QString destination = home.file(QStringLiteral(".incoming-X"));
    EXPECT_FALSE(copyFileIfPresent(home.file(QStringLiteral("gone.png")), destination));
    // Here the folder is missing as well as the file, and that too counts as an absent source
    // rather than an error.
    EXPECT_FALSE(copyFileIfPresent(home.file(QStringLiteral("gone/inside.png")), destination));
    EXPECT_FALSE(QFileInfo::exists(destination));

    writeFile(home.file(QStringLiteral("here.png")), QByteArray("bytes"));
    EXPECT_TRUE(copyFileIfPresent(home.file(QStringLiteral("here.png")), destination));
    EXPECT_EQ(readFile(destination), QByteArray("bytes"));
    EXPECT_THROW(copyFileIfPresent(home.file(QStringLiteral("here.png")), destination), PlatformError)
        << "an existing destination is never overwritten";
}

TEST_F(AttachmentCopyTest, FilesNotOnDiskGiveNoName) {
    // Two ways of having no file: F1 has no location at all, F2 has a location with nothing there.
    BearFile notDownloaded = file(QStringLiteral("F1"), QStringLiteral("a.png"), std::nullopt);
    notDownloaded.location.reset();
    EXPECT_FALSE(store->storeAttachment(notDownloaded, 100.0).has_value());
    EXPECT_FALSE(
        store->storeAttachment(file(QStringLiteral("F2"), QStringLiteral("b.png"), std::nullopt), 100.0));
    EXPECT_TRUE(attachmentNames(*store).isEmpty());
    EXPECT_EQ(rows("attachments") + rows("bear_files"), 0);
}

TEST_F(AttachmentCopyTest, StoresByContentAndReusesAnUnchangedFile) {
    const BearFile photo = file(QStringLiteral("F1"), QStringLiteral("Photo.PNG"), QByteArray("png bytes"));
    const auto name = store->storeAttachment(photo, 100.0);
    ASSERT_EQ(name, sha256("png bytes") + QStringLiteral(".png"));
    EXPECT_EQ(readFile(joinPath(store->attachmentsFolder(), *name)), QByteArray("png bytes"));
    EXPECT_EQ(attachmentNames(*store), QStringList{*name});

    // The join goes over the stored name, so a result also proves that both tables name the same
    // file.
    const auto row =
        db.rows(QStringLiteral("SELECT b.size, b.modified, a.size, a.saved_at FROM bear_files b "
                               "JOIN attachments a ON a.file = b.file WHERE b.bear_file_id = 'F1'"),
                {}, [](const SQLiteRow& r) {
                    return std::tuple{*r.integer(0), *r.real(1), *r.integer(2), *r.real(3)};
                });
    ASSERT_EQ(row.size(), 1u);
    const auto modified = fileAttributes(*photo.location).modifiedNanoseconds;
    ASSERT_TRUE(modified);
    EXPECT_EQ(std::get<0>(row[0]), 9);
    // The row keeps seconds as a real, the file system gives nanoseconds. A double near 1.7
    // billion moves in steps of about 0.24 microseconds, hence a tolerance of one microsecond
    // instead of equality.
    EXPECT_NEAR(std::get<1>(row[0]), double(*modified) / 1e9, 1e-6);
    EXPECT_EQ(std::get<2>(row[0]), 9);
    EXPECT_EQ(std::get<3>(row[0]), 100.0);

    // Size and time are unchanged, so the second call must return the known name without touching
    // the database; its time of 200.0 is not recorded.
    WriteRecorder recorder(db);
    EXPECT_EQ(store->storeAttachment(photo, 200.0), name);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_FALSE(anyTemporaryCopy());
}

TEST_F(AttachmentCopyTest, SameBytesShareOneStoredFile) {
    const QByteArray bytes("shared bytes");
    const auto first =
        store->storeAttachment(file(QStringLiteral("F1"), QStringLiteral("a.png"), bytes), 100.0);
    const auto second =
        store->storeAttachment(file(QStringLiteral("F2"), QStringLiteral("b.png"), bytes), 200.0);
    const auto upper =
        store->storeAttachment(file(QStringLiteral("F3"), QStringLiteral("c.PNG"), bytes), 300.0);
    const auto jpeg =
        store->storeAttachment(file(QStringLiteral("F4"), QStringLiteral("d.jpg"), bytes), 400.0);

    EXPECT_EQ(first, second);
    EXPECT_EQ(first, upper);
    EXPECT_EQ(jpeg, sha256(bytes) + QStringLiteral(".jpg"));
    EXPECT_EQ(attachmentNames(*store), (QStringList{*jpeg, *first}));
    // Four source files but two stored ones: the extension is part of the name, so the same bytes
    // are kept once as png, whatever its case, and once as jpg.
    EXPECT_EQ(rows("attachments"), 2);
    EXPECT_EQ(rows("bear_files"), 4);
    // A stored file keeps the time it was first stored.
    EXPECT_EQ(
        column(db, QStringLiteral("SELECT saved_at FROM attachments WHERE file = ?"), {SQLValue::text(first)})
            .front(),
        QStringLiteral("100.0"));
}

TEST_F(AttachmentCopyTest, ExtensionOfThirteenCharactersIsDropped) {
    const QByteArray bytes("data");
    EXPECT_EQ(
        store->storeAttachment(file(QStringLiteral("F1"), QStringLiteral("a.abcdefghijkl"), bytes), 1.0),
        sha256(bytes) + QStringLiteral(".abcdefghijkl"));
    EXPECT_EQ(
        store->storeAttachment(file(QStringLiteral("F2"), QStringLiteral("a.abcdefghijklm"), bytes), 1.0),
        sha256(bytes));
}

TEST_F(AttachmentCopyTest, ChangedOrDeletedCopiesAreMadeAgain) {
    BearFile photo = file(QStringLiteral("F1"), QStringLiteral("a.png"), QByteArray("one"));
    const auto first = store->storeAttachment(photo, 100.0);
    ASSERT_TRUE(first);

    // The source is unchanged, so its row alone would still give the old name. The save has to
    // notice that the stored file is gone and copy again.
    ASSERT_TRUE(QFile::remove(joinPath(store->attachmentsFolder(), *first)));
    EXPECT_EQ(store->storeAttachment(photo, 200.0), first);
    EXPECT_EQ(readFile(joinPath(store->attachmentsFolder(), *first)), QByteArray("one"));

    // Seven bytes instead of three, so the change shows by size even if both writes got the same
    // file time.
    writeFile(*photo.location, QByteArray("changed"));
    const auto second = store->storeAttachment(photo, 300.0);
    EXPECT_EQ(second, sha256("changed") + QStringLiteral(".png"));
    QStringList both{*first, *second};
    both.sort();
    EXPECT_EQ(attachmentNames(*store), both) << "the old copy stays";
    // F1 keeps a single row, which now names the new copy, while the old copy keeps its own row in
    // attachments.
    EXPECT_EQ(column(db, QStringLiteral("SELECT file FROM bear_files")), std::vector<QString>{*second});
    EXPECT_EQ(rows("attachments"), 2);
    EXPECT_FALSE(anyTemporaryCopy());
}

TEST_F(AttachmentCopyTest, OnlyAFailureOnTheHistorysSideEndsTheSave) {
    BearNote note = plainNote(QStringLiteral("N1"));
    note.files = {file(QStringLiteral("F1"), QStringLiteral("a.png"), QByteArray("png")),
                  file(QStringLiteral("F2"), QStringLiteral("folder.png"), std::nullopt)};
    // A folder where Bear's file should be is Bear's problem: the version goes without that copy.
    ASSERT_TRUE(QDir().mkpath(*note.files[1].location));
    EXPECT_TRUE(store->save(note, QStringLiteral("m"), 100.0));
    // In order of position index 1 is F2, whose file is NULL and comes out as none.
    EXPECT_EQ(column(db, QStringLiteral("SELECT COALESCE(file, 'none') FROM version_attachments ORDER BY "
                                        "position"))
                  .at(1),
              QStringLiteral("none"));

    // A copy that cannot be written into the history ends the save before anything of it is written.
    BearNote other = plainNote(QStringLiteral("N2"));
    other.files = {file(QStringLiteral("F3"), QStringLiteral("b.png"), QByteArray("other png"))};
    const QString attachments = store->attachmentsFolder();
    // A plain file in place of the folder makes creating a copy below it fail, and that error
    // belongs to the history and not to the source.
    ASSERT_TRUE(QDir(attachments).removeRecursively());
    writeFile(attachments, "not a folder");
    EXPECT_THROW(store->save(other, QStringLiteral("m"), 200.0), PlatformError);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE id = 'N2'")), 0);
    // F1 is left from the first save: F2 gave no row, and nothing of F3 was kept.
    EXPECT_EQ(column(db, QStringLiteral("SELECT bear_file_id FROM bear_files")),
              std::vector<QString>{QStringLiteral("F1")});
}

TEST_F(AttachmentCopyTest, AFullOrFailingDiskDuringACopyEndsTheSaveAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        int error;
        bool outOfSpace;
    };
    const QString attachments = store->attachmentsFolder();
    for (const Case& c : {Case{"ENOSPC", ENOSPC, true}, Case{"EIO", EIO, false}}) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        BearNote note = plainNote(id);
        // Each case has an id and bytes of its own, so the second cannot be answered by what the
        // first one stored.
        note.files = {
            file(QStringLiteral("F-") + id, QStringLiteral("a.png"), QByteArray("png of ") + c.name)};
        {
            // The fault is bound to this block and must be gone before the save is tried again
            // below.
            const WriteFault fault(attachments, c.error);
            try {
                store->save(note, QStringLiteral("m"), 100.0);
                ADD_FAILURE() << "the save went through";
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.code, c.error);
                EXPECT_EQ(error.isOutOfSpace(), c.outOfSpace);
            }
        }
        EXPECT_FALSE(anyTemporaryCopy());
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE id = ?"), {SQLValue::text(id)}),
                  0);
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM bear_files WHERE bear_file_id = ?"),
                        {SQLValue::text(QStringLiteral("F-") + id)}),
                  0);
        // Once the disk takes writes again, the same save goes through.
        EXPECT_TRUE(store->save(note, QStringLiteral("m"), 101.0));
    }
}

TEST_F(AttachmentCopyTest, ACopyMadeAheadStandsForBearsFileWhileItShowsTheSameSizeAndTime) {
    struct Case {
        const char* name;
        // Done to Bear's file, or to the copy, between the copy ahead and the save.
        std::function<void(const QString& bearsFile, const AttachmentCopy& copy)> meanwhile;
        const char* stored;
    };
    // Whole seconds, which setting a file's time keeps exactly.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // A failed ASSERT_TRUE returns from this lambda alone, which is why it must return void; the
    // test itself goes on.
    const auto setTime = [](const QString& path, const QDateTime& to) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(to, QFileDevice::FileModificationTime));
    };
    // The time is set after the bytes, because writing changes it. Without keepTime it lands five
    // seconds later, a difference that whole seconds can show.
    const auto rewrite = [&](const QString& path, const QByteArray& bytes, bool keepTime) {
        writeFile(path, bytes);
        setTime(path, keepTime ? time : time.addSecs(5));
    };
    // "FIRST" and "first" both have five bytes, so with the time put back the copy stands and the
    // old bytes are stored. "second" has six bytes, and "other" has five but a later time, so both
    // make the save read the file again.
    const Case cases[] = {
        {"nothing", [](const QString&, const AttachmentCopy&) {}, "first"},
        // Taken for the same file, as a copy the save made itself would be.
        {"other bytes of the same size and time",
         [&](const QString& path, const AttachmentCopy&) { rewrite(path, "FIRST", true); }, "first"},
        {"another size", [&](const QString& path, const AttachmentCopy&) { rewrite(path, "second", true); },
         "second"},
        {"another time", [&](const QString& path, const AttachmentCopy&) { rewrite(path, "other", false); },
         "other"},
        {"the copy gone", [](const QString&, const AttachmentCopy& copy) { QFile::remove(copy.file->path); },
         "first"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps the bear_files row of an earlier one from answering.
        const BearFile photo =
            file(QStringLiteral("F%1").arg(++index), QStringLiteral("photo.png"), QByteArray("first"));
        // Set before the copy ahead is made, since the size and time seen then are what the save
        // compares with.
        setTime(*photo.location, time);
        std::optional<AttachmentCopy> copy = copyAttachmentAhead(photo, store->attachmentsFolder());
        ASSERT_TRUE(copy);
        EXPECT_EQ(hexDigits(copy->digest), sha256("first"));
        c.meanwhile(*photo.location, *copy);

        const auto name = store->storeAttachment(photo, 100.0, &*copy);
        ASSERT_EQ(name, sha256(c.stored) + QStringLiteral(".png"));
        EXPECT_EQ(readFile(joinPath(store->attachmentsFolder(), *name)), QByteArray(c.stored));
        // The copy is let go before the check, because one the save passed over, as in "another
        // size", may hold its temporary file until then.
        copy.reset();
        EXPECT_FALSE(anyTemporaryCopy());
    }
}
