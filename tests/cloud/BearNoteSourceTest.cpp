/*
 * Checks which notes are picked from Bear's database for the cloud by their tags, what is read of
 * them, and when their mark changes. Each test shapes the database through the simulator and then
 * asks a source that reads the same database. Catching lists the chosen notes with their marks,
 * while rereading fetches one note in full by its row key and decides anew whether it may be read.
 * The helpers catch again on every call, so they see the change made just before. The last tests
 * cover how SQLite's errors come through.
 */
#include "cloud/BearNoteSource.h"

#include "BearFixture.h"
#include "support/TempHome.h"

#include <QFile>

using namespace quillby;
using namespace quillby::test;

namespace {

struct BearNoteSourceTest : BearFixture {
    BearNoteSource source{library};

    // The ids keep the order in which the source returned them, so comparing the lists checks the
    // sorting as well.
    QStringList caughtIDs(const QStringList& sync, const QStringList& exclude = {}) {
        QStringList ids;
        for (const CaughtNote& note : source.catchNotes(sync, exclude))
            ids.append(note.id);
        return ids;
    }
    // The sync list is fixed to "work", so a note that loses that tag comes back as absent, just
    // like a trashed one.
    std::optional<CaughtNote> caught(const QString& id) {
        for (const CaughtNote& note : source.catchNotes({QStringLiteral("work")}, {})) {
            if (note.id == id)
                return note;
        }
        return std::nullopt;
    }
    // A missing note is recorded as a failure here and gives an empty mark, so a later comparison
    // that happens to hold cannot hide it.
    QString markOf(const QString& id) {
        const auto note = caught(id);
        EXPECT_TRUE(note) << id.toStdString();
        return note ? note->mark : QString();
    }
    void fileColumn(const QString& fileID, const char* column, int64_t value) {
        // SQL parameters can stand for values but not for column names, so the name is put into
        // the text and the rest is bound.
        sim.db().run(QStringLiteral("UPDATE ZSFNOTEFILE SET %1 = ? WHERE ZUNIQUEIDENTIFIER = ?")
                         .arg(QString::fromLatin1(column)),
                     {SQLValue::integer(value), SQLValue::text(fileID)});
    }
};

// Absent when the call throws nothing. Any other exception passes through and fails the test.
template <typename Call> std::optional<SQLiteError> sqliteErrorOf(Call call) {
    try {
        call();
    } catch (const SQLiteError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST_F(BearNoteSourceTest, CatchesByTheChoiceNewestFirstWithTheRowsFields) {
    const QString plans = sim.createNote(QStringLiteral("# Plans\n#Work/Plans"));
    // The clock moves on so that the notes get different modification dates; the expected order,
    // newest first, depends on it.
    now += 10;
    const QString both = sim.createNote(QStringLiteral("# Both\n#work #private"));
    now += 10;
    // This note and the next carry #work as well, so only their duplicate tag can keep them out.
    // The second has it in another case and with a further component.
    const QString duplicate = sim.createNote(QStringLiteral("# Copy\n#work #duplicate"));
    const QString old = sim.createNote(QStringLiteral("# Old copy\n#work #Duplicate/old"));
    const QString untagged = sim.createNote(QStringLiteral("# Plain"));
    now += 10;
    const QString undated = sim.createNote(QStringLiteral("# Undated\n#work"));
    // Created last, this note would come first by date. Without a date it must sort behind all the
    // others.
    change(QStringLiteral("UPDATE ZSFNOTE SET ZMODIFICATIONDATE = NULL WHERE Z_PK = ?"), pk(undated));

    // An entry matches whole components from the start of a tag, whatever the case: "work" takes
    // in "Work/Plans", but "Work/Pla" and "Plans" do not. Exclusion outweighs a match, and naming
    // "duplicate" in the sync list does not bring duplicates in.
    const std::vector<std::tuple<const char*, QStringList, QStringList, QStringList>> cases = {
        {"a parent entry", {"work"}, {}, {both, plans, undated}},
        {"the path in another case", {"WORK/plans"}, {}, {plans}},
        {"a component cut short", {"Work/Pla"}, {}, {}},
        {"a later component", {"Plans"}, {}, {}},
        {"an excluded tag wins", {"work"}, {"private"}, {plans, undated}},
        {"never the duplicates", {"duplicate", "work"}, {}, {both, plans, undated}},
        {"an empty sync list", {}, {}, {}},
    };
    for (const auto& [why, sync, exclude, expected] : cases)
        EXPECT_EQ(caughtIDs(sync, exclude), expected) << why;
    (void)duplicate, (void)old, (void)untagged;

    const auto note = caught(plans);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->key, pk(plans));
    EXPECT_EQ(note->title, QStringLiteral("Plans"));
    // The tag keeps the case it was written in, although matching ignores case.
    EXPECT_EQ(note->tags, QStringList{QStringLiteral("Work/Plans")});
    EXPECT_EQ(note->mark.size(), 64);
    EXPECT_EQ(note->tooLarge, 0);
}

TEST_F(BearNoteSourceTest, NotesInTheTrashWithoutAnIdOrWithAnyLockSignAreNeverCaughtNorReread) {
    // Each row sets a single column, so every sign has to be enough by itself. For the encrypted
    // data even one zero byte counts, as the column is then no longer null.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"trashed", "UPDATE ZSFNOTE SET ZTRASHED = 1 WHERE Z_PK = ?"},
        {"permanently deleted", "UPDATE ZSFNOTE SET ZPERMANENTLYDELETED = 1 WHERE Z_PK = ?"},
        {"encrypted", "UPDATE ZSFNOTE SET ZENCRYPTED = 1 WHERE Z_PK = ?"},
        {"locked", "UPDATE ZSFNOTE SET ZLOCKED = 1 WHERE Z_PK = ?"},
        {"with a password", "UPDATE ZSFNOTE SET ZPASSWORD = 1 WHERE Z_PK = ?"},
        {"with an encryption id", "UPDATE ZSFNOTE SET ZENCRYPTIONUNIQUEIDENTIFIER = 'K' WHERE Z_PK = ?"},
        {"with encrypted data", "UPDATE ZSFNOTE SET ZENCRYPTEDDATA = x'00' WHERE Z_PK = ?"},
        {"with an encryption date", "UPDATE ZSFNOTE SET ZENCRYPTIONDATE = 1 WHERE Z_PK = ?"},
    };
    for (const auto& [why, sql] : cases) {
        const QString id = sim.createNote(QStringLiteral("# Note\n#work"));
        const int64_t key = pk(id);
        // Shows that the note can be read before the change, so the refusals below come from the
        // column just set.
        ASSERT_TRUE(source.rereadNote(key)) << why;
        change(QString::fromLatin1(sql), key);
        EXPECT_FALSE(caught(id)) << why;
        // Rereading goes by key alone, so it has to check the note's state itself: a note can be
        // trashed or locked after it was caught.
        EXPECT_FALSE(source.rereadNote(key)) << why;
        // Removes the row so that the final check, which expects an empty list, sees only the note
        // without an id.
        sim.db().run(QStringLiteral("DELETE FROM ZSFNOTE WHERE Z_PK = ?"), {SQLValue::integer(key)});
    }
    const QString withoutID = sim.createNote(QStringLiteral("# Note\n#work"));
    change(QStringLiteral("UPDATE ZSFNOTE SET ZUNIQUEIDENTIFIER = NULL WHERE Z_PK = ?"), pk(withoutID));
    // Without an id the note cannot be looked up by one, so the whole list has to be empty.
    EXPECT_TRUE(caughtIDs({QStringLiteral("work")}).isEmpty());
}

TEST_F(BearNoteSourceTest, RereadsTheNoteInFullWithItsAttachments) {
    const QString id = sim.createNote(QStringLiteral("# Trip\n#work"));
    const QString file = sim.addAttachment(id, QStringLiteral("map.png"), QByteArrayLiteral("png"));
    const auto again = source.rereadNote(pk(id));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tags, caught(id)->tags);
    const BearNote* note = &again->note;
    EXPECT_EQ(note->id, id);
    // Compared with the simulator's present text, because adding the attachment put a reference
    // into the note.
    EXPECT_EQ(note->text, sim.noteText(id));
    ASSERT_EQ(note->files.size(), 1u);
    EXPECT_EQ(note->files[0].id, file);
    EXPECT_TRUE(note->files[0].location);
    // No row has this key, and that gives an absent result, not an error.
    EXPECT_FALSE(source.rereadNote(pk(id) + 100));
}

TEST_F(BearNoteSourceTest, CountsAttachmentsOverTheCapLeavingOutDeletedAndUnusedOnes) {
    const QString id = sim.createNote(QStringLiteral("# Files\n#work"));
    const QString atCap = sim.addAttachment(id, QStringLiteral("a.png"), QByteArrayLiteral("a"));
    const QString overCap = sim.addAttachment(id, QStringLiteral("b.png"), QByteArrayLiteral("b"));
    // The files hold one byte each, so the count must come from the size column. The cap itself is
    // still allowed: attachmentCap passes, and attachmentCap + 1 is counted as too large.
    fileColumn(atCap, "ZFILESIZE", attachmentCap);
    fileColumn(overCap, "ZFILESIZE", attachmentCap + 1);
    EXPECT_EQ(caught(id)->tooLarge, 1);
    const QString mark = markOf(id);

    for (const char* column : {"ZPERMANENTLYDELETED", "ZUNUSED"}) {
        const QString gone = sim.addAttachment(id, QStringLiteral("c.png"), QByteArrayLiteral("c"));
        // Taken once the new reference is in the text, so the later difference comes from the
        // file's row alone.
        const QString withIt = markOf(id);
        fileColumn(gone, "ZFILESIZE", attachmentCap + 1);
        fileColumn(gone, column, 1);
        // A second file over the cap now exists, but being deleted or unused it leaves the count
        // at 1.
        EXPECT_EQ(caught(id)->tooLarge, 1) << column;
        EXPECT_NE(markOf(id), withIt) << column;
    }
    EXPECT_NE(markOf(id), mark) << "the note's text grew with each reference";
}

TEST_F(BearNoteSourceTest, TheMarkChangesWithWhatTheCloudCopyShows) {
    const QString id = sim.createNote(QStringLiteral("# Plan\n#work"));
    const QString file = sim.addAttachment(id, QStringLiteral("a.png"), QByteArrayLiteral("a"));
    // Starts as not downloaded, so that setting the column to 1 further down is a real change.
    fileColumn(file, "ZDOWNLOADED", 0);
    // The changes build on one another and must stay in this order: "home" has to be added before
    // it can be renamed. The tag list keeps "work", without which markOf would not find the note.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"an edit", [&] { sim.editNote(id, sim.noteText(id) + QStringLiteral(" more")); }},
        {"a new title",
         [&] { change(QStringLiteral("UPDATE ZSFNOTE SET ZTITLE = 'Other' WHERE Z_PK = ?"), pk(id)); }},
        {"archiving", [&] { sim.archiveNote(id); }},
        {"an attachment added", [&] { sim.addAttachment(id, QStringLiteral("b.png"), "b"); }},
        {"an attachment downloaded", [&] { fileColumn(file, "ZDOWNLOADED", 1); }},
        {"an attachment removed", [&] { fileColumn(file, "ZUNUSED", 1); }},
        {"a tag added",
         [&] {
             sim.setTags(id, {QStringLiteral("work"), QStringLiteral("home")});
         }},
        {"a tag renamed", [&] { sim.renameTag(QStringLiteral("home"), QStringLiteral("house")); }},
    };
    for (const auto& [why, apply] : changes) {
        const QString before = markOf(id);
        apply();
        EXPECT_NE(markOf(id), before) << why;
    }
    // Two readings with nothing between them must agree, or the differences above would prove
    // nothing.
    EXPECT_EQ(markOf(id), markOf(id));
}

TEST_F(BearNoteSourceTest, TagsKeepSQLitesOrderOfTheTitles) {
    // QString puts U+10000 and above before U+E000 to U+FFFF; SQLite orders by code point.
    const QString high = QStringLiteral("work/\U0001F600");
    // In UTF-16 the emoji begins with the unit D83D, which is below FF5E, so QString would put it
    // first. By code point 1F600 is above FF5E, so SQLite puts it last. Likewise "Work" precedes
    // "work", as W has the lower code.
    const QString private_ = QStringLiteral("work/\uFF5E");
    const QString id = sim.createNote(QStringLiteral("# Order\n#work"));
    sim.setTags(id, {high, private_, QStringLiteral("Work"), QStringLiteral("work")});
    EXPECT_EQ(caught(id)->tags,
              (QStringList{QStringLiteral("Work"), QStringLiteral("work"), private_, high}));
}

TEST_F(BearNoteSourceTest, ReadsEachTagOfANoteOutsideTheTrashOnceWithoutRegardToCase) {
    const QString a = sim.createNote(QStringLiteral("# A\n#beta #Alpha"));
    sim.createNote(QStringLiteral("# B\n#beta #gamma"));
    const QString trashed = sim.createNote(QStringLiteral("# C\n#trashed"));
    sim.trashNote(trashed);
    // Adds a tag without a title, which must not turn up in the list. "beta" is on both notes and
    // is expected once, and the trashed note's tag is left out.
    sim.setTags(a, {QStringLiteral("beta"), QStringLiteral("Alpha"), std::nullopt});
    EXPECT_EQ(source.readTags(), (QStringList{"Alpha", "beta", "gamma"}));
}

TEST(BearNoteSourceWithoutBear, AnEmptySyncListNeverOpensTheDatabaseAndAMissingOrGarbageOneIsSQLitesError) {
    TempHome home;
    const BearLibrary library(home.file(QStringLiteral("nowhere")));
    const BearNoteSource source(library);
    // The database does not exist, and the next line shows that using it throws. An empty result
    // without an error therefore means it was never opened.
    EXPECT_TRUE(source.catchNotes({}, {QStringLiteral("x")}).empty());
    EXPECT_TRUE(sqliteErrorOf([&] { source.catchNotes({QStringLiteral("work")}, {}); }));
    EXPECT_TRUE(sqliteErrorOf([&] { source.rereadNote(1); }));
    EXPECT_TRUE(sqliteErrorOf([&] { source.readTags(); }));

    // SQLite can open a file of garbage without complaint and notices only at the first read that
    // it is no database, so this takes another path than the missing file.
    writeFile(library.databasePath(), QByteArray(4096, 'x'));
    EXPECT_TRUE(sqliteErrorOf([&] { source.catchNotes({QStringLiteral("work")}, {}); }));
    EXPECT_TRUE(sqliteErrorOf([&] { source.rereadNote(1); }));
}

TEST_F(BearNoteSourceTest, AFailingQueryIsSQLitesErrorWithoutAPartialList) {
    sim.createNote(QStringLiteral("# A\n#work"));
    // Removes the table that links notes to tags while the note's own row stays. The error has to
    // name that table, and no list without tags may be returned.
    sim.db().run(QStringLiteral("DROP TABLE Z_5TAGS"));
    const auto error = sqliteErrorOf([&] { source.catchNotes({QStringLiteral("work")}, {}); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.contains(QStringLiteral("Z_5TAGS")));
}
