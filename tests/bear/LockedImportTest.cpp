/*
 * Tests how a locked version of a note gets back into Bear. lockedBundleInfo writes the encrypted
 * bytes and their key data into an info.json; importLockedCopy puts that into a text bundle in a
 * temporary folder, hands it to Bear and watches Bear's note ids for new ones. The first tests
 * call lockedBundleInfo on a made-up version, the later ones run on a simulated Bear whose note
 * was locked and then saved. The hooks bear->onOpen, noteIDs and lockedData sit between the
 * Restorer and Bear, so they must be set before the call they are meant to affect.
 */
#include "RestorerFixture.h"
#include "support/RestorerTestPeer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace quillby;
using namespace quillby::test;

namespace {

// Fills the optional parts of the locked copy, so that a test can reset them and see what each
// turns into. Note, key and password carry different ids, which makes a mix-up of the three show
// in the comparison.
VersionContent lockedVersion() {
    VersionContent content;
    content.version.id = 7;
    content.version.noteID = QStringLiteral("NOTE-1");
    content.version.title = QStringLiteral("Secret plan");
    // The .6 checks that a fraction of a second is cut off and not rounded: 1'700'000'000 is
    // 22:13:20 UTC, and rounding up would give 22:13:21.
    content.version.changed = 1'700'000'000.6;
    content.version.locked = true;
    content.device = QStringLiteral("Mac");
    // The length is given because the content is bytes and not text: two control bytes and the six
    // letters of "secret" make 8.
    content.locked =
        LockedCopy{QByteArray("\x01\x02secret", 8), QStringLiteral("KEY-1"),
                   BearPassword{QStringLiteral("PASSWORD-1"), QByteArray("pw"), QByteArray("hint"), 2, 1,
                                1'600'000'000.0, QStringLiteral("iPhone")}};
    return content;
}

// A parse error is reported but does not stop the test; the answer is then an empty object, and
// the comparisons that follow fail as well.
QJsonObject parsed(const QByteArray& info) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(info, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << info.toStdString();
    return document.object();
}

// The keys of the objects at one depth of the pretty-printed text, in the order they are written.
QStringList keysAtDepth(const QByteArray& info, int depth) {
    // Qt indents JSON by four spaces a level, so depth 2 looks for exactly eight spaces before the
    // quote. A key one level deeper has twelve, and its ninth character is a space, so it does not
    // match.
    const QRegularExpression key(QStringLiteral("^ {%1}\"([^\"]+)\":").arg(depth * 4));
    QStringList keys;
    for (const QString& line : QString::fromUtf8(info).split(QLatin1Char('\n'))) {
        if (const auto match = key.match(line); match.hasMatch())
            keys.append(match.captured(1));
    }
    return keys;
}

} // namespace

TEST(LockedBundleInfo, CarriesBearsOwnNoteObjectWithTheEncryptedContentUnchanged) {
    const VersionContent content = lockedVersion();
    const QJsonObject info = parsed(lockedBundleInfo(content, *content.locked));
    // The note object is compared with itself here, which limits this check to the outer keys and
    // their values. The note and, in the same way, its password are compared on their own below.
    EXPECT_EQ(info, (QJsonObject{{"creatorIdentifier", "net.shinyfrog.bear"},
                                 {"transient", false},
                                 {"type", "net.daringfireball.markdown"},
                                 {"version", 2},
                                 {"net.shinyfrog.bear", info.value("net.shinyfrog.bear")}}));
    const QJsonObject note = info.value("net.shinyfrog.bear").toObject();
    const QJsonValue null(QJsonValue::Null);
    EXPECT_EQ(note, (QJsonObject{
                        {"archived", 0},
                        {"archivedDate", null},
                        {"creationDate", "2023-11-14T22:13:20Z"},
                        {"encrypted", 1},
                        {"encryptedData", QString::fromLatin1(QByteArray("\x01\x02secret", 8).toBase64())},
                        {"encryptedDate", null},
                        {"encryptionUniqueIdentifier", "KEY-1"},
                        {"files", QJsonArray()},
                        {"lastEditingDevice", "Mac"},
                        {"locked", 0},
                        {"lockedDate", null},
                        {"modificationDate", "2023-11-14T22:13:20Z"},
                        {"password", note.value("password")},
                        {"pinned", 0},
                        {"pinnedDate", null},
                        {"pinnedInTagTitles", QJsonArray()},
                        {"tags", QJsonArray()},
                        {"title", "Secret plan"},
                        {"trashed", 0},
                        {"trashedDate", null},
                        {"uniqueIdentifier", "NOTE-1"},
                        {"version", 3},
                    }));
    // The two byte fields are Base64: "pw" becomes "cHc=" and "hint" becomes "aGludA==".
    EXPECT_EQ(note.value("password").toObject(), (QJsonObject{
                                                     {"biometry", 1},
                                                     {"creationDate", "2020-09-13T12:26:40Z"},
                                                     {"creationDevice", "iPhone"},
                                                     {"encryptedData", "cHc="},
                                                     {"encryptionVersion", 2},
                                                     {"hint", "aGludA=="},
                                                     {"uniqueIdentifier", "PASSWORD-1"},
                                                 }));
}

TEST(LockedBundleInfo, WritesEveryObjectPrettyPrintedWithSortedKeys) {
    const VersionContent content = lockedVersion();
    const QByteArray info = lockedBundleInfo(content, *content.locked);
    // Keys are compared per depth and not per object. That works because depths 2 and 3 hold a
    // single object each, the note and its password; two objects at one depth would run together
    // into one list.
    for (int depth = 1; depth <= 3; ++depth) {
        QStringList keys = keysAtDepth(info, depth);
        QStringList sorted = keys;
        sorted.sort();
        EXPECT_EQ(keys, sorted) << depth;
    }
    // An empty list equals its sorted copy, so the loop above would also pass if no key had been
    // found. The named first and last keys show that each depth was really read.
    EXPECT_EQ(keysAtDepth(info, 1).front(), "creatorIdentifier");
    EXPECT_EQ(keysAtDepth(info, 1).back(), "version");
    EXPECT_EQ(keysAtDepth(info, 2).front(), "archived");
    EXPECT_EQ(keysAtDepth(info, 2).back(), "version");
    EXPECT_EQ(keysAtDepth(info, 3).front(), "biometry");
    EXPECT_EQ(keysAtDepth(info, 3).back(), "uniqueIdentifier");
}

// The keys have to stay when their values are missing. A key that is left out reads as undefined,
// for which isNull() is false, so these checks tell a written null from an absent key.
TEST(LockedBundleInfo, WhatTheCopyLacksIsNullAndAPasswordWithoutDataIsEmptyText) {
    VersionContent content = lockedVersion();
    content.device.reset();
    content.locked->keyID.reset();
    content.locked->password->data.reset();
    content.locked->password->hint.reset();
    content.locked->password->created.reset();
    content.locked->password->device.reset();
    QJsonObject note =
        parsed(lockedBundleInfo(content, *content.locked)).value("net.shinyfrog.bear").toObject();
    EXPECT_TRUE(note.value("encryptionUniqueIdentifier").isNull());
    EXPECT_TRUE(note.value("lastEditingDevice").isNull());
    const QJsonObject password = note.value("password").toObject();
    EXPECT_EQ(password.value("encryptedData"), QJsonValue(""));
    for (const char* key : {"hint", "creationDate", "creationDevice"})
        EXPECT_TRUE(password.value(key).isNull()) << key;

    // Second stage: with no password at all, the whole object becomes null, and the note still has
    // its 22 keys.
    content.locked->password.reset();
    note = parsed(lockedBundleInfo(content, *content.locked)).value("net.shinyfrog.bear").toObject();
    EXPECT_TRUE(note.value("password").isNull());
    EXPECT_EQ(note.size(), 22);
}

namespace {

// The members are initialized in this order after the base fixture: lockIt() needs the id, and
// also the store and the simulated Bear that the base has set up by then.
struct LockedImportTest : RestorerFixture {
    QString id = sim.createNote(QStringLiteral("# Secret\nthe combination is 1234"));
    VersionContent content = lockIt();

    // The note is first saved after it was locked, so the version read here is a locked one. The
    // pass count goes back to zero so that a test counts just the passes of its own calls.
    VersionContent lockIt() {
        sim.lockNote(id);
        savePass();
        passes = 0;
        return *store->versionContent(versions(id).front());
    }
};

} // namespace

// The import is held back, so the copy cannot be found by a single look right after the bundle was
// handed over. The wait has the fixture's default patience of 5 seconds.
TEST_F(LockedImportTest, BearsImportIsSeenAndTheTemporaryFolderIsGone) {
    faults({QStringLiteral("slow-import=0.5")});
    const auto appeared = RestorerTestPeer::importLockedCopy(restorer(), content, *content.locked);
    ASSERT_EQ(appeared.size(), 1u);
    const QString copy = *appeared.begin();
    EXPECT_NE(copy, id);
    // Bear got the encrypted content exactly as it stored it.
    EXPECT_EQ(sim.noteText(copy), QStringLiteral("# Secret\nthe combination is 1234"));
    EXPECT_TRUE(sim.note(copy)->locked);
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(LockedImportTest, HandsBearATextBundleInTheTemporaryFolder) {
    QString handed;
    QByteArray info;
    // A starting value that differs from the expected empty text, so that a hook that did not run
    // cannot pass for an empty text.md.
    QByteArray text = "not read";
    QFile::Permissions folderMode;
    // Everything is read inside the hook, because the folder is gone once importLockedCopy
    // returns. The hook does not pass the bundle on, so no note appears and the short patience of
    // 0.3 seconds runs out.
    bear->onOpen = [&](const QString& bundle) {
        handed = bundle;
        folderMode = QFileInfo(QFileInfo(bundle).path()).permissions();
        info = readFile(joinPath(bundle, QStringLiteral("info.json")));
        text = readFile(joinPath(bundle, QStringLiteral("text.md")));
    };
    EXPECT_TRUE(RestorerTestPeer::importLockedCopy(restorer(0.3), content, *content.locked).empty());
    // The folder name ends in an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits. The path
    // before it is escaped since it may hold characters with a meaning in a regular expression.
    const QRegularExpression place(
        QStringLiteral(
            "^%1/quill-kit-restore-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}/Locked note\\.textbundle$")
            .arg(QRegularExpression::escape(temporaryFolder())));
    EXPECT_TRUE(place.match(handed).hasMatch()) << handed.toStdString();
    EXPECT_EQ(info, lockedBundleInfo(content, *content.locked));
    EXPECT_EQ(text, QByteArray());
    // Only the user may look into the folder that holds the encrypted content.
    EXPECT_EQ(folderMode & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(LockedImportTest, NothingImportedIsAnEmptyAnswerAfterThePatience) {
    faults({QStringLiteral("no-import")});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(RestorerTestPeer::importLockedCopy(restorer(0.6), content, *content.locked).empty());
    // The lower bound shows that the whole patience of 0.6 seconds was used before giving up, the
    // upper one that the wait ends soon after it.
    EXPECT_GE(elapsed.elapsed(), 600);
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_EQ(importFolders(), QStringList());
    // restore() turns the empty answer into a named failure.
    EXPECT_EQ(restorer(0.3).restore(content.version.id), failedWith(RestoreFailure::Kind::lockedCopyNotSeen));
}

TEST_F(LockedImportTest, ANoteThatGoesAwayDuringTheWaitIsNotNewAndAFailedLookIsSkipped) {
    bear->onOpen = [](const QString&) {};
    // Gives every id encrypted data, since the made-up ids A, B and C are not notes of the
    // simulated Bear.
    lockedData = [](const std::set<QString>& ids) {
        std::map<QString, std::optional<QByteArray>> locked;
        for (const QString& id : ids)
            locked.emplace(id, QByteArray("sealed"));
        return locked;
    };
    // The first look is the baseline {A, B}. The second lacks B, which adds nothing; the third
    // throws and the wait goes on; the fourth is {A, C}, and C is the one id outside the baseline.
    int looks = 0;
    noteIDs = [&]() -> std::set<QString> {
        switch (looks++) {
        case 0:
            return {"A", "B"};
        case 1:
            return {"A"};
        case 2:
            throw SQLiteError(SQLITE_BUSY, QStringLiteral("database is locked"));
        default:
            return {"A", "C"};
        }
    };
    EXPECT_EQ(RestorerTestPeer::importLockedCopy(restorer(), content, *content.locked),
              std::set<QString>{"C"});
}

// Without a first look there is no baseline to tell new notes by, so this error ends the import,
// unlike one during the wait. restore() answers the same error as a failure that carries SQLite's
// message.
TEST_F(LockedImportTest, BearsNotesUnreadableAtFirstIsThrownBeforeAnythingIsWritten) {
    bool opened = false;
    bear->onOpen = [&](const QString&) { opened = true; };
    noteIDs = []() -> std::set<QString> {
        throw SQLiteError(SQLITE_CANTOPEN, QStringLiteral("unable to open"));
    };
    EXPECT_THROW(RestorerTestPeer::importLockedCopy(restorer(), content, *content.locked), SQLiteError);
    EXPECT_FALSE(opened);
    EXPECT_EQ(importFolders(), QStringList());
    EXPECT_EQ(restorer().restore(content.version.id),
              RestoreOutcome::failed(RestoreFailure::historyUnreadable(QStringLiteral("unable to open"))));
}

// The refusal leaves importLockedCopy as an exception, so the folder must be gone on that way out
// too.
TEST_F(LockedImportTest, BearMissingLeavesNoTemporaryFolder) {
    QDir(bundle()).removeRecursively();
    EXPECT_EQ(refusalOf([&] { RestorerTestPeer::importLockedCopy(restorer(), content, *content.locked); }),
              BearRefusal::bearMissing());
    EXPECT_EQ(importFolders(), QStringList());
}

// The counter catches a call of overwrite, and the unchanged ZVERSION catches a write to the note
// by another way. The count of two is the note and its copy.
TEST_F(LockedImportTest, RestoringALockedVersionAddsACopyAndNeverWritesOverTheNote) {
    const int64_t before = bearVersion(id);
    EXPECT_EQ(restorer().restore(content.version.id), RestoreOutcome::lockedCopyAdded());
    EXPECT_EQ(bearVersion(id), before);
    EXPECT_EQ(bear->overwrites, 0);
    EXPECT_EQ(library.allNoteIDs().size(), 2u);
    EXPECT_EQ(passes, 1);
}

TEST_F(LockedImportTest, AVersionWithoutEncryptedContentIsNeitherRestoredNorPutBack) {
    bool handed = false;
    bear->onOpen = [&](const QString&) { handed = true; };
    // NULL as Bear may leave it, and zero bytes, as an earlier save kept NULL.
    for (const char* data : {"NULL", "X''"}) {
        SCOPED_TRACE(data);
        // A fresh note for each round, because the round ends with the note deleted.
        const QString empty = sim.createNote(QStringLiteral("# Lost\nits content"));
        sim.lockNote(empty);
        sim.db().run(
            QStringLiteral("UPDATE ZSFNOTE SET ZENCRYPTEDDATA = %1 WHERE Z_PK = ?").arg(QLatin1String(data)),
            {SQLValue::integer(sim.pk(empty))});
        savePass();
        const int64_t version = versions(empty).front();
        // The version still counts as locked although its data is missing, so the refusals below
        // come from the missing data.
        ASSERT_TRUE(store->versionContent(version)->locked);
        const auto before = library.allNoteIDs();

        EXPECT_EQ(restorer().restore(version), failedWith(RestoreFailure::Kind::lockedCopyEmpty));
        // restore() was tried with the note present; putBack() needs it gone, or it would answer
        // that the note is already in Bear.
        sim.deleteNote(empty);
        EXPECT_EQ(restorer().putBack(version), failedWith(RestoreFailure::Kind::lockedCopyEmpty));
        EXPECT_FALSE(handed);
        EXPECT_EQ(importFolders(), QStringList());
        // Two notes were there before, the fixture's and this one, and one is left after the
        // deletion. A copy added by either call would make it two again.
        EXPECT_EQ(library.allNoteIDs().size(), before.size() - 1);
        EXPECT_EQ(versions(empty).size(), 1u);
    }
}
