#include "BearFixture.h"
#include "platform/BearPaths.h"

#include <QDir>
#include <functional>

using namespace quillby;
using namespace quillby::test;

namespace {

using BearLibraryTest = BearFixture;

// Keeps the order in which the library returned the notes, so comparing the result checks the
// order as well.
std::vector<int64_t> keysOf(const std::vector<std::pair<int64_t, BearNote>>& notes) {
    std::vector<int64_t> keys;
    for (const auto& entry : notes)
        keys.push_back(entry.first);
    return keys;
}

} // namespace

TEST_F(BearLibraryTest, ReadsBearsDataFolderUnderTheHomeFolder) {
    // Without an argument the library works out the folder from the home folder, which must lead
    // to the one the simulator wrote to.
    EXPECT_EQ(BearLibrary().folder, sim.dataFolder);
    EXPECT_EQ(BearLibrary().databasePath(), bearDatabasePath(home.path()));
}

TEST_F(BearLibraryTest, LoadsTheKeysThatHaveRowsInAscendingOrder) {
    const QString a = sim.createNote(QStringLiteral("# A\none"));
    const QString b = sim.createNote(QStringLiteral("# B\ntwo"));
    const QString c = sim.createNote(QStringLiteral("# C\nthree"));

    // The request is unsorted, names c twice and holds a key without a row. The answer has a and c
    // once each, in key order, so a caller must match notes by key and not by their position in
    // the request.
    const auto notes = load({pk(c), 9999, pk(a), pk(c)});
    EXPECT_EQ(keysOf(notes), (std::vector{pk(a), pk(c)}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].second.id, a);
    EXPECT_EQ(notes[1].second.title, QStringLiteral("C"));

    EXPECT_EQ(load({9999}).size(), 0u);
    // For a single key the result is an optional, which is empty when the key has no row, as for
    // 9999 below.
    EXPECT_EQ(
        library.read([&](SQLiteConnection& connection) { return library.loadNote(pk(b), connection); })->id,
        b);
    EXPECT_FALSE(
        library.read([&](SQLiteConnection& connection) { return library.loadNote(9999, connection); }));
}

TEST_F(BearLibraryTest, AnEmptyKeyListRunsNoStatement) {
    sim.createNote(QStringLiteral("note"));
    // Opened directly and not through library.read, so that the log holds only what loadNotes
    // itself starts. The log is attached after the open, so nothing run while opening counts.
    auto connection = SQLiteConnection::open(library.databasePath(), true);
    StatementLog log(*connection);
    EXPECT_TRUE(library.loadNotes({}, *connection).empty());
    EXPECT_TRUE(log.statements.isEmpty());
}

TEST_F(BearLibraryTest, ReadsAPlainNotesFieldsWithBearsTimesMovedTo1970) {
    // The test's clock counts from 1970 and Core Data's dates from 2001, so equal times after the
    // round trip show that the shift was applied.
    const Seconds created = now;
    const QString id = sim.createNote(QStringLiteral("# Groceries\nmilk"));
    now += 60;
    sim.editNote(id, QStringLiteral("# Groceries\nmilk, eggs"));
    now += 60;
    sim.trashNote(id);
    sim.archiveNote(id);

    BearNote expected;
    expected.id = id;
    expected.title = QStringLiteral("Groceries");
    expected.text = QStringLiteral("# Groceries\nmilk, eggs");
    expected.created = created;
    // The edit came 60 seconds after creation, the trashing and archiving 120 seconds after.
    // modified stays at the edit's time: neither trashing nor archiving counts as a change of the
    // note.
    expected.modified = created + 60;
    expected.trashed = true;
    expected.trashedAt = created + 120;
    expected.archived = true;
    expected.device = QStringLiteral("Simulated Mac");
    EXPECT_EQ(loadOne(id), expected);
}

TEST_F(BearLibraryTest, ReadsNullColumnsAsTheirDefaults) {
    // expect receives the note as it was read before the SQL ran and alters just the fields that
    // the SQL should affect. An empty body therefore means that nothing may change.
    struct Case {
        const char* name;
        const char* sql;
        std::function<void(BearNote&)> expect;
    };
    // NULL text in a plain note reads as an empty string, while an encrypted note has no text at
    // all, even if ZTEXT still holds some. NULL flags read as false, which a new note has already.
    // A password key on a plain note is ignored.
    const std::vector<Case> cases = {
        {"NULL text of a plain note", "UPDATE ZSFNOTE SET ZTEXT = NULL WHERE Z_PK = ?",
         [](BearNote& n) { n.text = QString(); }},
        {"NULL title and id", "UPDATE ZSFNOTE SET ZTITLE = NULL, ZUNIQUEIDENTIFIER = NULL WHERE Z_PK = ?",
         [](BearNote& n) { n.title.clear(), n.id.clear(); }},
        {"NULL times", "UPDATE ZSFNOTE SET ZCREATIONDATE = NULL, ZMODIFICATIONDATE = NULL WHERE Z_PK = ?",
         [](BearNote& n) { n.created.reset(), n.modified.reset(); }},
        {"NULL flags",
         "UPDATE ZSFNOTE SET ZENCRYPTED = NULL, ZTRASHED = NULL, ZARCHIVED = NULL WHERE Z_PK = ?",
         [](BearNote&) {}},
        {"NULL device", "UPDATE ZSFNOTE SET ZLASTEDITINGDEVICE = NULL WHERE Z_PK = ?",
         [](BearNote& n) { n.device.reset(); }},
        {"encrypted with NULL data and a text left over",
         "UPDATE ZSFNOTE SET ZENCRYPTED = 1, ZENCRYPTEDDATA = NULL WHERE Z_PK = ?",
         [](BearNote& n) { n.text.reset(), n.locked = LockedCopy{}; }},
        {"encrypted with zero-length data",
         "UPDATE ZSFNOTE SET ZENCRYPTED = 1, ZENCRYPTEDDATA = X'' WHERE Z_PK = ?",
         [](BearNote& n) {
             // Zero-length data is kept as an empty array, apart from the NULL case above, where
             // the locked copy has only its defaults.
             n.text.reset(), n.locked = LockedCopy{.data = QByteArray(), .keyID = {}, .password = {}};
         }},
        {"a plain note with a password key", "UPDATE ZSFNOTE SET ZPASSWORD = 1 WHERE Z_PK = ?",
         [](BearNote&) {}},
    };
    // A password row exists, so that a password key could find one.
    sim.lockNote(sim.createNote(QStringLiteral("locked")));
    for (const Case& c : cases) {
        const QString id = sim.createNote(QStringLiteral("# Title\ntext"));
        const int64_t key = pk(id);
        // Read before the change, so each case is measured against an ordinary note whose fields
        // the test above has pinned down.
        BearNote expected = loadOne(id);
        c.expect(expected);
        change(QString::fromLatin1(c.sql), key);
        const auto notes = load({key});
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes[0].second, expected) << c.name;
    }
}

TEST_F(BearLibraryTest, ALockedNoteCarriesItsPasswordRowWhenThereIsOne) {
    const QString locked = sim.createNote(QStringLiteral("# Secret\nsafe"));
    sim.lockNote(locked);
    const BearNote note = loadOne(locked);
    ASSERT_TRUE(note.locked);
    // Locking takes away the text, but the title can still be read.
    EXPECT_FALSE(note.text);
    EXPECT_EQ(note.title, QStringLiteral("Secret"));
    EXPECT_TRUE(note.locked->hasContent());
    EXPECT_TRUE(note.locked->keyID);
    ASSERT_TRUE(note.locked->password);
    const BearPassword& password = *note.locked->password;
    EXPECT_FALSE(password.id.isEmpty());
    EXPECT_TRUE(password.data);
    EXPECT_EQ(password.hint, QByteArray("simulated hint"));
    EXPECT_EQ(password.version, 1);
    EXPECT_EQ(password.created, now);
    EXPECT_EQ(password.device, QStringLiteral("Simulated Mac"));

    const int64_t key = pk(locked);
    // change binds only the note's key, so the subquery finds the password row through the note.
    change(
        QStringLiteral("UPDATE ZSFPASSWORD SET ZUNIQUEIDENTIFIER = NULL, ZENCRYPTEDDATA = NULL, ZHINT = X'', "
                       "ZENCRYPTIONVERSION = NULL, ZCREATIONDATE = NULL, ZCREATIONDEVICE = NULL "
                       "WHERE Z_PK = (SELECT ZPASSWORD FROM ZSFNOTE WHERE Z_PK = ?)"),
        key);
    // A NULL id becomes an empty string and a NULL version 0, while NULL data stays absent. The
    // zero-length hint is an empty array, so absent and empty remain apart.
    EXPECT_EQ(loadOne(locked).locked->password,
              (BearPassword{QString(), std::nullopt, QByteArray(), 0, 0, std::nullopt, std::nullopt}));

    // A key that finds no row is not an error. The note stays locked and only its password is
    // absent, just as with the NULL key below.
    change(QStringLiteral("UPDATE ZSFNOTE SET ZPASSWORD = 4242 WHERE Z_PK = ?"), key);
    EXPECT_FALSE(loadOne(locked).locked->password) << "a password key without a row";
    change(QStringLiteral("UPDATE ZSFNOTE SET ZPASSWORD = NULL WHERE Z_PK = ?"), key);
    const BearNote withoutKey = loadOne(locked);
    ASSERT_TRUE(withoutKey.locked);
    EXPECT_FALSE(withoutKey.locked->password);
}

TEST_F(BearLibraryTest, ReadsThePasswordTableOnlyForABatchWithALockedNote) {
    // Sixty notes in one batch, so that a statement run once for each note would show up in the
    // counts below.
    std::vector<int64_t> plain;
    for (int i = 0; i < 60; ++i)
        plain.push_back(pk(sim.createNote(QStringLiteral("note %1").arg(i))));
    const QString locked = sim.createNote(QStringLiteral("secret"));
    sim.lockNote(locked);
    std::vector<int64_t> mixed = plain;
    mixed.push_back(pk(locked));

    const auto statementsOf = [&](const std::vector<int64_t>& keys) {
        auto connection = SQLiteConnection::open(library.databasePath(), true);
        // Declared after connection and so destroyed first, while the handle is still open. The
        // return statement copies the list before that.
        StatementLog log(*connection);
        EXPECT_EQ(library.loadNotes(keys, *connection).size(), keys.size());
        return log.statements;
    };
    // Sixty plain notes take two statements. Adding one locked note makes it three, and the extra
    // one reads ZSFPASSWORD.
    const QStringList plainBatch = statementsOf(plain);
    EXPECT_EQ(plainBatch.size(), 2);
    EXPECT_TRUE(plainBatch.filter(QStringLiteral("ZSFPASSWORD")).isEmpty())
        << plainBatch.join('\n').toStdString();

    const QStringList mixedBatch = statementsOf(mixed);
    EXPECT_EQ(mixedBatch.size(), 3);
    EXPECT_EQ(mixedBatch.filter(QStringLiteral("FROM ZSFPASSWORD")).size(), 1);
}

TEST_F(BearLibraryTest, ListsOnlyAttachmentsInUseWithAnIdInRowOrder) {
    const QString id = sim.createNote(QStringLiteral("# Files"));
    const QString first = sim.addAttachment(id, QStringLiteral("a.png"), "png bytes");
    const QString deleted = sim.addAttachment(id, QStringLiteral("b.png"), "b");
    const QString unused = sim.addAttachment(id, QStringLiteral("c.png"), "c");
    const QString idless = sim.addAttachment(id, QStringLiteral("d.png"), "d");
    const QString last = sim.addAttachment(id, QStringLiteral("e.pdf"), "pdf bytes", AttachmentKind::file);
    // Column names cannot be bound as values, so the assignment is put into the SQL text. The row
    // is found by its id, so once the id is set to NULL, this helper can no longer reach it.
    const auto set = [&](const char* assignment, const QString& fileID) {
        sim.db().run(QStringLiteral("UPDATE ZSFNOTEFILE SET %1 WHERE ZUNIQUEIDENTIFIER = ?").arg(assignment),
                     {SQLValue::text(fileID)});
    };
    set("ZPERMANENTLYDELETED = 1", deleted);
    set("ZUNUSED = 1", unused);
    set("ZUNIQUEIDENTIFIER = NULL", idless);
    set("ZENCRYPTEDDATA = X'', ZENCRYPTIONUNIQUEIDENTIFIER = 'K'", last);

    const BearNote note = loadOne(id);
    // Five were attached. The deleted, the unused and the one without an id drop out, which leaves
    // first and last.
    ASSERT_EQ(note.files.size(), 2u);
    // 9 is the length of "png bytes", and of "pdf bytes" for the next file. Columns never set are
    // absent here, whereas the next file's zero-length data is present as an empty array.
    EXPECT_EQ(note.files[0], (BearFile{first, QStringLiteral("a.png"), 9,
                                       joinPath(sim.attachmentFolder(first, AttachmentKind::image), "a.png"),
                                       std::nullopt, std::nullopt}));
    EXPECT_EQ(note.files[1], (BearFile{last, QStringLiteral("e.pdf"), 9,
                                       joinPath(sim.attachmentFolder(last, AttachmentKind::file), "e.pdf"),
                                       QByteArray(), QStringLiteral("K")}));

    set("ZFILENAME = NULL, ZFILESIZE = NULL", first);
    // Without a name there is no file to look for, so the location goes, but the attachment is
    // still listed. A NULL size reads as 0.
    EXPECT_EQ(loadOne(id).files[0],
              (BearFile{first, QString(), 0, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(BearLibraryTest, FindsAttachmentFilesUnderNoteImagesBeforeNoteFiles) {
    // Writes f.jpg into the folder for this id and kind and returns its path, which is the
    // location the lookup should find.
    const auto place = [&](const QString& id, AttachmentKind kind) {
        const QString path = joinPath(sim.attachmentFolder(id, kind), QStringLiteral("f.jpg"));
        writeFile(path, "x");
        return path;
    };
    const QString imageOnly = place(QStringLiteral("IMG"), AttachmentKind::image);
    const QString fileOnly = place(QStringLiteral("FILE"), AttachmentKind::file);
    // The same id and name exist in both folders, so the order of the lookup decides, and the
    // image must win.
    const QString both = place(QStringLiteral("BOTH"), AttachmentKind::image);
    place(QStringLiteral("BOTH"), AttachmentKind::file);
    // A folder without the file in it: the lookup must find the file itself, not just the folder
    // for its id.
    QDir().mkpath(sim.attachmentFolder(QStringLiteral("EMPTY"), AttachmentKind::image));

    struct Case {
        QString id;
        QString filename;
        std::optional<QString> location;
    };
    // The rows with an empty name or id guard against joined paths that lose a part: the folder
    // for IMG exists, so a path built without a name would point to that folder.
    const Case cases[] = {
        {QStringLiteral("IMG"), QStringLiteral("f.jpg"), imageOnly},
        {QStringLiteral("FILE"), QStringLiteral("f.jpg"), fileOnly},
        {QStringLiteral("BOTH"), QStringLiteral("f.jpg"), both},
        {QStringLiteral("EMPTY"), QStringLiteral("f.jpg"), std::nullopt},
        {QStringLiteral("IMG"), QStringLiteral("other.jpg"), std::nullopt},
        {QStringLiteral("IMG"), QString(), std::nullopt},
        {QString(), QStringLiteral("f.jpg"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library.attachmentLocation(c.id, c.filename), c.location)
            << c.id.toStdString() << "/" << c.filename.toStdString();
}

// Ids and file names come from Bear's database: none may lead the saver to a file outside "Local Files".
TEST_F(BearLibraryTest, AttachmentNamesCannotLeaveTheirFolder) {
    // Files named "secret" lie where bad names would lead: ".." reaches the one in Local Files,
    // "." the one in the images folder. If they were not there, a lookup that left its folder
    // would find nothing, and the test would pass for the wrong reason.
    const QString localFiles = joinPath(sim.dataFolder, bearLocalFilesName);
    const QString images = joinPath(localFiles, bearNoteImagesName);
    writeFile(joinPath(localFiles, QStringLiteral("secret")), "outside");
    writeFile(joinPath(images, QStringLiteral("secret")), "outside");
    writeFile(joinPath(images, QStringLiteral("abc/secret")), "inside");
    // File functions of the system end a path at a NUL. Cut there, "secret" with a NUL behind it
    // would name the real abc/secret, so a NUL has to be refused before the path is used.
    const QChar nul(u'\0');

    struct Case {
        QString id;
        QString filename;
    };
    // From the images folder, "../.." climbs past Local Files to the data folder, where the
    // database lies. A file name starts one level deeper, inside abc, so it needs "../../../" to
    // get there. Separators are tried in the id as well as in the name.
    const Case cases[] = {
        {QStringLiteral(".."), QStringLiteral("secret")},
        {QStringLiteral("."), QStringLiteral("secret")},
        {QStringLiteral("abc"), QStringLiteral("..")},
        {QStringLiteral("abc"), QStringLiteral(".")},
        {QStringLiteral("../.."), bearDatabaseFileName},
        {QStringLiteral("abc"), QStringLiteral("../../../") + bearDatabaseFileName},
        {QStringLiteral("abc/.."), QStringLiteral("secret")},
        {QStringLiteral("abc") + nul + QStringLiteral("x"), QStringLiteral("secret")},
        {QStringLiteral("abc"), QStringLiteral("secret") + nul},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(library.attachmentLocation(c.id, c.filename))
            << QString(c.id + " / " + c.filename).replace(nul, QStringLiteral("\\0")).toStdString();
    // Shows that abc/secret can be found, so the refusals above come from the names and not from
    // an absent file.
    EXPECT_EQ(library.attachmentLocation(QStringLiteral("abc"), QStringLiteral("secret")),
              joinPath(images, QStringLiteral("abc/secret")));
    writeFile(joinPath(images, QStringLiteral(".../..secret")), "inside");
    EXPECT_EQ(library.attachmentLocation(QStringLiteral("..."), QStringLiteral("..secret")),
              joinPath(images, QStringLiteral(".../..secret")))
        << "names that only begin with dots are plain names";

    // The row itself stays, without a location.
    const QString note = sim.createNote(QStringLiteral("# Sneaky"));
    const QString file = sim.addAttachment(note, QStringLiteral("x.png"), "x");
    // This pair would lead to the "secret" in Local Files, this time through a whole note load and
    // not through attachmentLocation alone.
    sim.db().run(QStringLiteral("UPDATE ZSFNOTEFILE SET ZUNIQUEIDENTIFIER = '..', ZFILENAME = 'secret' "
                                "WHERE ZUNIQUEIDENTIFIER = ?"),
                 {SQLValue::text(file)});
    const BearNote loaded = loadOne(note);
    ASSERT_EQ(loaded.files.size(), 1u);
    EXPECT_EQ(loaded.files[0].id, QStringLiteral(".."));
    EXPECT_FALSE(loaded.files[0].location);
}

TEST_F(BearLibraryTest, AllNoteIDsCountTrashedAndArchivedNotesButNotDeletedOnes) {
    const QString plain = sim.createNote(QStringLiteral("plain"));
    const QString trashed = sim.createNote(QStringLiteral("trashed"));
    const QString archived = sim.createNote(QStringLiteral("archived"));
    const QString deleted = sim.createNote(QStringLiteral("deleted"));
    const QString idless = sim.createNote(QStringLiteral("no id"));
    sim.trashNote(trashed);
    sim.archiveNote(archived);
    sim.deleteNote(deleted);
    // pk looks the note up by its id, and as an argument it is evaluated before the UPDATE runs.
    // Afterwards the id could no longer find the row.
    change(QStringLiteral("UPDATE ZSFNOTE SET ZUNIQUEIDENTIFIER = NULL WHERE Z_PK = ?"), pk(idless));
    // Five notes give three ids. The note without an id is left out and does not appear as an
    // empty string.
    EXPECT_EQ(library.allNoteIDs(), (std::set{plain, trashed, archived}));
}

TEST_F(BearLibraryTest, LockedNoteDataTakesAnyNumberOfIds) {
    const QString plain = sim.createNote(QStringLiteral("plain"));
    const QString first = sim.createNote(QStringLiteral("locked first"));
    const QString last = sim.createNote(QStringLiteral("locked last"));
    sim.lockNote(first);
    sim.lockNote(last);
    // More ids than one statement may take parameters: past the 32,766 of SQLite's own build and the
    // 250,000 of Debian's. Bear's own ids sort among them.
    std::set<QString> ids{plain, first, last};
    for (int index = 0; ids.size() < 250'001; ++index)
        ids.insert(QStringLiteral("%1-not-in-bear").arg(index, 8, 16, QLatin1Char('0')).toUpper());

    const auto found = library.lockedNoteData(ids);
    std::set<QString> keys;
    for (const auto& [id, data] : found) {
        keys.insert(id);
        EXPECT_TRUE(data && !data->isEmpty()) << id.toStdString();
    }
    EXPECT_EQ(keys, (std::set{first, last}));
}

TEST(BearLibraryFailures, AllNoteIDsPassesOnWhyBearsDatabaseCouldNotBeRead) {
    TempHome home;
    // Created after home, since the library takes its folder from the home folder when it is
    // constructed.
    const BearLibrary library;
    try {
        library.allNoteIDs();
        // FAIL() returns from the test and throws nothing, so the handler below sees only what the
        // library threw.
        FAIL() << "read a database that does not exist";
    } catch (const SQLiteError& error) {
        // Compares the primary code, because SQLite can report an extended form of the same error
        // that carries more detail.
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
    }

    QDir().mkpath(library.folder);
    // A valid database with some other table: opening now works, so the error has to come from the
    // query. The connection is a temporary and is closed before the library reads.
    SQLiteConnection::open(library.databasePath(), false)->run(QStringLiteral("CREATE TABLE other (a)"));
    try {
        library.allNoteIDs();
        FAIL() << "read a database without notes";
    } catch (const SQLiteError& error) {
        EXPECT_TRUE(error.message.contains(QStringLiteral("no such table: ZSFNOTE")))
            << error.message.toStdString();
    }
}
