/*
 * Pins down how the simulated Bear stores notes, so that tests relying on it meet the database
 * they expect. The first group drives the simulator object and then looks at raw rows, because the
 * simulator's own getters hide details such as a NULL text or a shared password. The second group
 * sends the same kinds of change through the command line, in this process except for the help
 * test, which starts the real program. Both groups also read the result back through the library
 * class, to show that simulator and reader agree on the format.
 */
#include "BearFixture.h"
#include "SimCommands.h"
#include "platform/BearPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace quillby;
using namespace quillby::test;

namespace {

using BearSimTest = BearFixture;

// The fields are optional to keep NULL apart from zero or empty text: locking a note, for example,
// must leave its text NULL and not merely blank.
struct NoteRow {
    std::optional<QString> text;
    std::optional<QString> title;
    std::optional<double> modified;
    std::optional<int64_t> version;
    std::optional<int64_t> encrypted;
    std::optional<QByteArray> encryptedData;
    std::optional<int64_t> password;
    std::optional<double> encryptedAt;
};

// Reads past the simulator's getters, straight from the table. An id without a row makes at(0)
// throw, which fails the test instead of handing back an empty record.
NoteRow rowOf(BearSim& sim, const QString& id) {
    return sim.db()
        .rows(QStringLiteral(
                  "SELECT ZTEXT, ZTITLE, ZMODIFICATIONDATE, ZVERSION, ZENCRYPTED, ZENCRYPTEDDATA, ZPASSWORD, "
                  "ZENCRYPTIONDATE FROM ZSFNOTE WHERE ZUNIQUEIDENTIFIER = ?"),
              {SQLValue::text(id)},
              [](const SQLiteRow& row) {
                  return NoteRow{row.text(0),    row.text(1), row.real(2),    row.integer(3),
                                 row.integer(4), row.blob(5), row.integer(6), row.real(7)};
              })
        .at(0);
}

// Runs bear-sim's command line in this process on the test's home.
struct CommandResult {
    int status;
    QString out;
    QString err;
};

// The home is prepended first and the option second, so the final order is --home, the folder,
// then the command with its arguments.
CommandResult runSim(const QString& home, QStringList arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    arguments.prepend(home);
    arguments.prepend(QStringLiteral("--home"));
    const int status = runBearSim(arguments, outStream, errStream);
    return {status, out, err};
}

} // namespace

TEST_F(BearSimTest, LaysOutBearsFolderAndAWalDatabaseWhoseColumnsAllAllowNull) {
    for (const QString& kind : {bearNoteImagesName, bearNoteFilesName})
        EXPECT_TRUE(QFileInfo(joinPath(joinPath(sim.dataFolder, bearLocalFilesName), kind)).isDir());
    EXPECT_EQ(sim.databasePath, bearDatabasePath(home.path()));
    // Write-ahead logging is a property of the database file, so asking over this connection shows
    // how the file was set up.
    const auto mode = sim.db().rows(QStringLiteral("PRAGMA journal_mode"), {},
                                    [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    EXPECT_EQ(mode, std::vector{QStringLiteral("wal")});

    const auto tables =
        sim.db().rows(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"), {},
                      [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    EXPECT_EQ(tables, (std::vector<QString>{"ZSFNOTE", "ZSFNOTEBACKLINK", "ZSFNOTEFILE", "ZSFNOTETAG",
                                            "ZSFPASSWORD", "Z_5TAGS"}));
    // The reader has to cope with NULL in any column, so a NOT NULL constraint in the simulated
    // schema would keep tests from setting up such rows. The column name is quoted in the query
    // because NOTNULL is also an SQL operator.
    for (const QString& table : tables) {
        const auto notNull =
            sim.db().rows(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE \"notnull\""),
                          {SQLValue::text(table)}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
        EXPECT_TRUE(notNull.empty()) << table.toStdString();
    }
}

TEST_F(BearSimTest, EditsLikeBearWithANewDateAndVersionEachTime) {
    const QString id = sim.createNote(QStringLiteral("## Shopping list\nmilk"));
    const NoteRow created = rowOf(sim, id);
    // The heading marks are not part of the title: "## Shopping list" is stored as "Shopping
    // list".
    EXPECT_EQ(created.title, QStringLiteral("Shopping list"));
    // Dates in the table count from Bear's own epoch, so the Unix time of the test clock is
    // shifted by the offset before comparing.
    EXPECT_EQ(created.modified, now - bearEpochOffset);

    // Two edits within the same clock reading still get distinct, rising dates.
    sim.editNote(id, QStringLiteral("Errands\nmilk"));
    const NoteRow first = rowOf(sim, id);
    sim.editNote(id, QStringLiteral("Errands\nmilk, bread"));
    const NoteRow second = rowOf(sim, id);
    EXPECT_EQ(second.title, QStringLiteral("Errands"));
    EXPECT_EQ(second.text, QStringLiteral("Errands\nmilk, bread"));
    // Strictly greater matters here: with equal dates or versions, a reader that compares them to
    // spot changes would miss the second edit.
    EXPECT_GT(*first.modified, *created.modified);
    EXPECT_GT(*second.modified, *first.modified);
    EXPECT_GT(*first.version, *created.version);
    EXPECT_GT(*second.version, *first.version);

    EXPECT_THROW(sim.editNote(QStringLiteral("missing"), QString()), BearSimError);
}

TEST_F(BearSimTest, LocksWithOneSharedPasswordAndUnlocksForGood) {
    const QString a = sim.createNote(QStringLiteral("# A\nsecret a"));
    const QString b = sim.createNote(QStringLiteral("# B\nsecret b"));
    sim.lockNote(a);
    sim.lockNote(b);
    // Locking moves the text out of its column into the encrypted data, while the title stays
    // readable. The row is read after both locks, so the second lock must have left the first note
    // intact.
    const NoteRow lockedA = rowOf(sim, a);
    EXPECT_EQ(lockedA.encrypted, 1);
    EXPECT_FALSE(lockedA.text);
    EXPECT_EQ(lockedA.title, QStringLiteral("A"));
    ASSERT_TRUE(lockedA.encryptedData);
    EXPECT_FALSE(lockedA.encryptedData->contains("secret a"));
    EXPECT_TRUE(lockedA.password);
    // Both notes point at the same password row; locking the second one must not create another.
    EXPECT_EQ(rowOf(sim, b).password, lockedA.password);
    // The simulator's getter still returns the plain text of a locked note, which is why the raw
    // row is checked separately.
    EXPECT_EQ(sim.noteText(a), QStringLiteral("# A\nsecret a"));

    // Editing a locked note encrypts the new text again. The text column must stay NULL, or the
    // edit would leak the content into the open.
    sim.editNote(a, QStringLiteral("# A\nsecret a, changed"));
    EXPECT_EQ(sim.noteText(a), QStringLiteral("# A\nsecret a, changed"));
    EXPECT_FALSE(rowOf(sim, a).text);
    EXPECT_THROW(sim.addAttachment(a, QStringLiteral("x.png"), "x"), BearSimError);

    // Unlocking brings back the edited text and not the one from the time of locking, and clears
    // the data and the password reference.
    sim.unlockNote(a);
    const NoteRow unlocked = rowOf(sim, a);
    EXPECT_EQ(unlocked.text, QStringLiteral("# A\nsecret a, changed"));
    EXPECT_EQ(unlocked.encrypted, 0);
    EXPECT_FALSE(unlocked.encryptedData);
    EXPECT_FALSE(unlocked.password);
    EXPECT_EQ(unlocked.encryptedAt, lockedA.encryptedAt) << "Bear keeps the encryption date";
}

TEST_F(BearSimTest, DeletingKeepsTheRowAndPurgingRemovesRowsAndFiles) {
    const QString deleted = sim.createNote(QStringLiteral("deleted"));
    const QString purged = sim.createNote(QStringLiteral("purged"));
    const QString file = sim.addAttachment(purged, QStringLiteral("p.png"), "p");
    const QString folder = sim.attachmentFolder(file, AttachmentKind::image);
    EXPECT_TRUE(QFileInfo::exists(joinPath(folder, QStringLiteral("p.png"))));
    // Adding an image also appends a line with its link to the note's text, so an attachment
    // changes the note itself.
    EXPECT_TRUE(rowOf(sim, purged).text->endsWith(QStringLiteral("\n![](p.png)")));

    // The two removals differ: deleting marks the row and leaves it in place, purging takes away
    // the note's row, its attachment rows and the attachment's folder.
    sim.deleteNote(deleted);
    sim.purgeNote(purged);
    const auto notes = sim.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].deleted);
    EXPECT_THROW(sim.pk(purged), BearSimError);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(sim.db()
                    .rows(QStringLiteral("SELECT 1 FROM ZSFNOTEFILE"), {}, [](const SQLiteRow&) { return 1; })
                    .empty());
}

TEST_F(BearSimTest, SeedsTheSharesOfAttachmentsAndLockedNotesAsked) {
    // The shares are turned into whole notes: 40 × 0.25 gives 10 with attachments and 40 × 0.1
    // gives 4 locked, the counts checked at the end.
    const auto ids = sim.seed({.count = 40,
                               .attachmentShare = 0.25,
                               .lockedShare = 0.1,
                               .textBytes = 300,
                               .attachmentBytes = 1000});
    ASSERT_EQ(ids.size(), 40u);
    // Keys and notes are loaded within one read on one connection, and the notes come back keyed
    // by primary key.
    const auto scanned = library.read([&](SQLiteConnection& connection) {
        std::vector<int64_t> keys;
        for (const QString& id : ids)
            keys.push_back(sim.pk(id));
        return library.loadNotes(keys, connection);
    });
    int withFiles = 0;
    int locked = 0;
    for (const auto& [key, note] : scanned) {
        withFiles += note.files.empty() ? 0 : 1;
        locked += note.locked ? 1 : 0;
        for (const BearFile& file : note.files) {
            ASSERT_TRUE(file.location);
            EXPECT_EQ(QFileInfo(*file.location).size(), 1000);
        }
        // A locked note has no text to measure. For the others 300 bytes is a lower bound,
        // measured in UTF-8 and not in characters.
        if (!note.locked) {
            EXPECT_GE(note.text->toUtf8().size(), 300);
        }
    }
    EXPECT_EQ(withFiles, 10);
    EXPECT_EQ(locked, 4);
    // Seeding also has to work with the shares left at their defaults, here in a separate home so
    // that the first 40 notes don't count.
    EXPECT_EQ(BearSim(home.file(QStringLiteral("again"))).seed({.count = 3, .textBytes = 50}).size(), 3u);
}

TEST(BearSimCommandLine, SeedsEditsTrashesAndLocksFromTheCommandLine) {
    TempHome home;
    const CommandResult seeded =
        runSim(home.path(), {"seed", "10", "--attachments", "0.2", "--locked", "0.1"});
    EXPECT_EQ(seeded.status, 0) << seeded.err.toStdString();
    EXPECT_EQ(seeded.out, QStringLiteral("10 notes created\n"));

    const CommandResult created = runSim(home.path(), {"create", "# Draft\nfirst"});
    ASSERT_EQ(created.status, 0) << created.err.toStdString();
    // The create command prints the id followed by a line break, which must go before the id can
    // serve as an argument.
    const QString id = created.out.trimmed();
    // The three commands build on each other through the database alone, as each run gets nothing
    // but the home folder. The text printed afterwards is the edited one although the note is
    // locked by then.
    for (const QStringList& command :
         {QStringList{"edit", id, "# Draft\nsecond"}, QStringList{"trash", id}, QStringList{"lock", id}}) {
        const CommandResult result = runSim(home.path(), command);
        EXPECT_EQ(result.status, 0) << command.join(' ').toStdString() << ": " << result.err.toStdString();
    }
    EXPECT_EQ(runSim(home.path(), {"text", id}).out, QStringLiteral("# Draft\nsecond\n"));
    const QString listed = runSim(home.path(), {"list"}).out;
    // One line for each note: the 10 seeded and the one created.
    EXPECT_EQ(listed.count(QLatin1Char('\n')), 11);
    // The fields are separated by tabs: id, states joined by commas, title.
    EXPECT_TRUE(listed.contains(id + QStringLiteral("\ttrashed,locked\tDraft\n"))) << listed.toStdString();

    // The database the commands left behind, read as the app reads it.
    const BearLibrary library(bearDataFolder(home.path()));
    EXPECT_EQ(library.allNoteIDs().size(), 11u);
    const BearNote note =
        library.read([&](SQLiteConnection& c) { return *library.loadNote(BearSim(home.path()).pk(id), c); });
    EXPECT_TRUE(note.trashed);
    EXPECT_TRUE(note.locked);
}

TEST(BearSimCommandLine, RefusesWhatItCannotDo) {
    TempHome home;
    struct Case {
        QStringList arguments;
        int status;
        QString message;
    };
    // Status 2 stands for a command line that can't be understood, status 1 for a well-formed
    // command that failed on the data, such as an unknown id.
    const Case cases[] = {
        {{}, 2, "Commands:"},
        {{"fly"}, 2, "unknown command fly"},
        {{"edit", "only-an-id"}, 2, "Usage: bear-sim edit ID TEXT"},
        {{"seed", "5", "--locked", "2"}, 2, "--locked is a share from 0 to 1"},
        {{"seed", "5", "--colour", "red"}, 2, "Unknown option --colour"},
        {{"trash", "NO-SUCH-NOTE"}, 1, "No note has the id NO-SUCH-NOTE"},
    };
    for (const Case& c : cases) {
        // The empty case calls the command line directly, because the helper would add --home and
        // the arguments would no longer be empty.
        const CommandResult result = c.arguments.isEmpty()
                                         ? [&] {
                                               QString out, err;
                                               QTextStream o(&out), e(&err);
                                               const int status = runBearSim({}, o, e);
                                               return CommandResult{status, out, err};
                                           }()
                                         : runSim(home.path(), c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(c.message))
            << c.arguments.join(' ').toStdString() << ": " << result.err.toStdString();
    }
}

TEST(BearSimCommandLine, TheProgramsHelpSaysHowToSeedAndEdit) {
    QProcess process;
    // This goes through the built executable, so it also covers the program's own entry point,
    // which the in-process runs skip.
    process.start(QStringLiteral(BEAR_SIM_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* part : {"--home DIR", "seed N [--attachments SHARE] [--locked SHARE]", "edit ID TEXT",
                             "trash ID", "lock ID", "Library/Group Containers/9K33E3U3T4.net.shinyfrog.bear"})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
}
