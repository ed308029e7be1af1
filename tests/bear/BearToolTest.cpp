/*
 * Runs the operations of BearTool against a simulated Bear and compares what comes back, as a
 * value or as a BearRefusal, with what the simulator holds. A test first puts the note into some
 * state through sim or sets a misbehaviour through faults(), then calls the tool, and last looks
 * at the stored text, at the refusal or at whether a Bear process is still running. Calls expected
 * to fail mostly go through refusalOf, which hands the refusal back as a value to compare. Upper
 * limits on time tell an answer from a wait that ran out. The tests at the end of the chain also
 * pin down the command lines the operations produce and the simulator's own treatment of a stale
 * base.
 */
#include "SimRecord.h"
#include "SimulatedBear.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <future>

using namespace quillby;
using namespace quillby::test;

namespace {

// The expected refusal for an answer of the wrong shape, shared by the table of broken answers and
// by the tool that prints without end.
const BearRefusal unreadable = BearRefusal::said(QStringLiteral("Bear's answer could not be read."));

// The base is built before these members, so sim is ready when noteID creates its note. Tests that
// compare the text or the hash start from this one note.
struct BearToolTest : SimulatedBear {
    // The patience in seconds. It is the limit for a tool that hangs, and tests about waiting make
    // a tool of their own with a shorter or longer one.
    BearTool tool{5.0};
    QString noteID = sim.createNote(QStringLiteral("# Groceries\nMilk"));
};

// Each operation of the tool with arguments that would otherwise reach Bear.
const std::vector<std::pair<const char*, std::function<void(BearWriting&, const QString&)>>> operations = {
    {"read", [](BearWriting& bear, const QString& id) { bear.read(id); }},
    {"overwrite", [](BearWriting& bear, const QString& id) { bear.overwrite(id, QStringLiteral("h"), "x"); }},
    {"attachmentNames", [](BearWriting& bear, const QString& id) { bear.attachmentNames(id); }},
    {"addAttachment",
     [](BearWriting& bear, const QString& id) {
         // The path has to name a file that can be opened, since a missing file ends in a
         // PlatformError and not in the refusal these tests compare.
         bear.addAttachment(id, QStringLiteral("a.txt"), BEAR_SIM_PROGRAM);
     }},
    {"location", [](BearWriting& bear, const QString& id) { bear.location(id); }},
    {"append", [](BearWriting& bear, const QString& id) { bear.append(id, QStringLiteral("x")); }},
    {"untrash", [](BearWriting& bear, const QString& id) { bear.untrash(id); }},
};

} // namespace

// This uses no fixture, so the temporary home has no Bear installed. The refusal must then be the
// same for each operation, whatever its arguments are.
TEST(BearToolWithoutBear, EveryOperationIsBearMissingBeforeAnyProcessStarts) {
    TempHome home;
    BearTool tool(5.0);
    for (const auto& [name, operation] : operations)
        EXPECT_EQ(refusalOf([&] { operation(tool, QStringLiteral("NOTE")); }), BearRefusal::bearMissing())
            << name;
    // create and openWithBear take no note id, so they don't fit the table's signature and are
    // called by themselves.
    EXPECT_EQ(refusalOf([&] { tool.create(QStringLiteral("x")); }), BearRefusal::bearMissing());
    EXPECT_EQ(refusalOf([&] { tool.openWithBear(home.file(QStringLiteral("x"))); }),
              BearRefusal::bearMissing());
}

// The id becomes a plain argument of the command line, as in "cat <id>". An id such as "--force"
// would be read there as an option, so it has to be refused before a process is started.
TEST_F(BearToolTest, AnIdThatIsEmptyOrLooksLikeAnOptionNeverReachesTheTool) {
    // A tool that hangs shows whether it was started: that would take the patience and end in noAnswer.
    faults({QStringLiteral("hang")});
    for (const QString& id : {QString(), QStringLiteral("-"), QStringLiteral("--force")}) {
        for (const auto& [name, operation] : operations) {
            const auto refusal = refusalOf([&] { operation(tool, id); });
            // The loop has to stop here when there is no refusal, because the next line reads
            // through the optional.
            ASSERT_TRUE(refusal) << name;
            EXPECT_EQ(refusal->kind, BearRefusal::Kind::said) << name << " " << id.toStdString();
        }
    }
    EXPECT_FALSE(bearProcessRunning());
}

TEST_F(BearToolTest, ReadsTextAndHashAndWritesOverWithTheHashAsBase) {
    const BearText before = tool.read(noteID);
    EXPECT_EQ(before.content, QStringLiteral("# Groceries\nMilk"));
    EXPECT_EQ(before.hash.size(), 64);

    // The text mixes an umlaut, Japanese and an e followed by a combining accent, and ends in a
    // newline. QString compares code units, so joining the accent into one character or trimming
    // the end would fail the comparison below.
    const QString text = QStringLiteral("# Grüße\n日本 and e\u0301\n");
    tool.overwrite(noteID, before.hash, text);
    EXPECT_EQ(sim.noteText(noteID), text);
    // The new hash must differ, or a base taken before this write would still be accepted by the
    // next one.
    EXPECT_NE(tool.read(noteID).hash, before.hash);
}

TEST_F(BearToolTest, AWriteOverANoteChangedSinceItWasReadIsRefused) {
    const BearText before = tool.read(noteID);
    // The edit falls between the read and the write, so before.hash describes a text the note no
    // longer has. The refusal must leave the edit in place, which the last line checks.
    sim.editNote(noteID, QStringLiteral("# Groceries\nMilk, eggs"));
    EXPECT_EQ(refusalOf([&] { tool.overwrite(noteID, before.hash, QStringLiteral("restored")); }),
              BearRefusal::said(QStringLiteral("The note changed since it was read.")));
    EXPECT_EQ(sim.noteText(noteID), QStringLiteral("# Groceries\nMilk, eggs"));
}

TEST_F(BearToolTest, BearsRefusalsOfAJsonAnswerAreToldApart) {
    const QString lockedID = sim.createNote(QStringLiteral("Secret"));
    sim.lockNote(lockedID);
    // read, location and attachmentNames ask for JSON, so a failure comes as an error object whose
    // code can be turned into noteGone or noteLocked instead of a mere message.
    EXPECT_EQ(refusalOf([&] { tool.read(QStringLiteral("NO-SUCH-NOTE")); }), BearRefusal::noteGone());
    EXPECT_EQ(refusalOf([&] { tool.read(lockedID); }), BearRefusal::noteLocked());
    EXPECT_EQ(refusalOf([&] { tool.location(QStringLiteral("NO-SUCH-NOTE")); }), BearRefusal::noteGone());
    EXPECT_EQ(refusalOf([&] { tool.attachmentNames(QStringLiteral("NO-SUCH-NOTE")); }),
              BearRefusal::noteGone());
    // The writes never look at an error object: their standard error is the message.
    EXPECT_EQ(refusalOf([&] { tool.overwrite(QStringLiteral("NO-SUCH-NOTE"), "h", "x"); }),
              BearRefusal::said(QStringLiteral("Note not found.")));
    // The base "h" is no hash of this note either, yet the answer names the lock: the lock is
    // looked at before the base.
    EXPECT_EQ(refusalOf([&] { tool.overwrite(lockedID, "h", "x"); }),
              BearRefusal::said(QStringLiteral("The note is locked.")));
    EXPECT_EQ(refusalOf([&] { tool.untrash(QStringLiteral("NO-SUCH-NOTE")); }),
              BearRefusal::said(QStringLiteral("Note not found.")));
}

TEST_F(BearToolTest, AnswersAndRefusalsThatBreakTheRulesAreRead) {
    // One misbehaviour, the operation that meets it and the refusal it must become. A fault names
    // its kind, then the subcommand after a colon, then a payload after the equals sign.
    struct Case {
        QString fault;
        std::function<void(BearTool&, const QString&)> call;
        BearRefusal expected;
    };
    const auto read = [](BearTool& bear, const QString& id) { bear.read(id); };
    const auto location = [](BearTool& bear, const QString& id) { bear.location(id); };
    const auto create = [](BearTool& bear, const QString&) { bear.create(QStringLiteral("x")); };
    const auto names = [](BearTool& bear, const QString& id) { bear.attachmentNames(id); };
    const auto overwrite = [](BearTool& bear, const QString& id) { bear.overwrite(id, "h", "x"); };
    // In an error payload the first word is the code and the rest the message: "busy Bear is
    // busy." gives "Bear is busy.", while "busy" alone gives the general "Bear refused.". The
    // overwrite case has a code too, but writes look at standard error, which is empty there.
    // Locations must match exactly, so "notess" and "trash " are unreadable. In a list, one
    // element that is no object spoils the whole answer.
    const std::vector<Case> cases = {
        {QStringLiteral("empty:cat"), read, unreadable},
        {QStringLiteral("garbage:cat"), read, unreadable},
        {QStringLiteral("reply:cat=[]"), read, unreadable},
        {QStringLiteral("reply:cat={\"content\":\"x\"}"), read, unreadable},
        {QStringLiteral("reply:cat={\"content\":1,\"hash\":\"h\"}"), read, unreadable},
        {QStringLiteral("error:cat=busy"), read, BearRefusal::said(QStringLiteral("Bear refused."))},
        {QStringLiteral("error:cat=busy Bear is busy."), read,
         BearRefusal::said(QStringLiteral("Bear is busy."))},
        {QStringLiteral("refuse:cat=Error: the database is gone"), read,
         BearRefusal::said(QStringLiteral("the database is gone"))},
        {QStringLiteral("error:overwrite=note_not_found"), overwrite,
         BearRefusal::said(QStringLiteral("Bear refused without saying why."))},
        {QStringLiteral("wrong-case"), location, unreadable},
        {QStringLiteral("reply:show={\"location\":\"notess\"}"), location, unreadable},
        {QStringLiteral("reply:show={\"location\":\"trash \"}"), location, unreadable},
        {QStringLiteral("empty-id"), create, unreadable},
        {QStringLiteral("reply:create={\"id\":7}"), create, unreadable},
        {QStringLiteral("reply:attachments list={\"filename\":\"a.png\"}"), names, unreadable},
        {QStringLiteral("reply:attachments list=[{\"filename\":\"a.png\"},\"b.png\"]"), names, unreadable},
    };
    for (const Case& c : cases) {
        faults({c.fault});
        EXPECT_EQ(refusalOf([&] { c.call(tool, noteID); }), c.expected) << c.fault.toStdString();
    }
}

TEST_F(BearToolTest, ListsAttachmentNamesSkippingElementsWithoutOne) {
    sim.addAttachment(noteID, QStringLiteral("b.png"), "png");
    sim.addAttachment(noteID, QStringLiteral("a.pdf"), "pdf", AttachmentKind::file);
    // The names come in the order they were added, b.png before a.pdf, and not sorted.
    EXPECT_EQ(tool.attachmentNames(noteID), (QStringList{"b.png", "a.pdf"}));
    // An object without a filename, or with a number for one, is passed over and the rest of the
    // list still counts. Of these three elements a.png remains.
    faults({QStringLiteral(
        "reply:attachments list=[{\"filename\":\"a.png\"},{\"id\":\"x\"},{\"filename\":2}]")});
    EXPECT_EQ(tool.attachmentNames(noteID), QStringList{"a.png"});
}

TEST_F(BearToolTest, AddsAnAttachmentFromAFileOnStandardInput) {
    const QString file = home.file(QStringLiteral("photo.png"));
    // The count of 18 takes in the literal's closing NUL after 17 written bytes. With a zero byte,
    // a carriage return and a byte above 127 in the file, any handling of the input as text would
    // show in the final comparison.
    writeFile(file, QByteArray("\x89PNG\r\n\x1a\n and more", 18));
    // The name given differs from the file's own, which shows that the attachment is named by the
    // argument and not by the path.
    tool.addAttachment(noteID, QStringLiteral("Urlaub.png"), file);
    EXPECT_EQ(tool.attachmentNames(noteID), QStringList{"Urlaub.png"});
    // The folder is found through the attachment's identifier in Bear's database. Row 0 is the
    // right one because this note's attachment is the first in a fresh library.
    const QString stored =
        joinPath(sim.attachmentFolder(sim.db()
                                          .rows(QStringLiteral("SELECT ZUNIQUEIDENTIFIER FROM ZSFNOTEFILE"),
                                                {}, [](const SQLiteRow& row) { return row.textOrEmpty(0); })
                                          .at(0),
                                      AttachmentKind::image),
                 QStringLiteral("Urlaub.png"));
    EXPECT_EQ(readFile(stored), readFile(file));
}

TEST_F(BearToolTest, AnAttachmentFileThatCannotBeOpenedIsTheFileSystemsErrorAndStartsNothing) {
    // With this fault a tool that was started would stay running, so the process check at the end
    // means something. The file therefore has to be opened before the tool is started.
    faults({QStringLiteral("hang")});
    try {
        tool.addAttachment(noteID, QStringLiteral("gone.png"), home.file(QStringLiteral("gone.png")));
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        // The error keeps its errno value and domain, and is not turned into a BearRefusal: the
        // file is at fault here, not Bear.
        EXPECT_EQ(error.domain, PlatformError::posixDomain);
        EXPECT_EQ(error.code, ENOENT);
    }
    EXPECT_FALSE(bearProcessRunning());
}

TEST_F(BearToolTest, TellsWhereANoteIsAndTakesItOutOfTheTrash) {
    EXPECT_EQ(tool.location(noteID), NoteLocation::notes);
    sim.archiveNote(noteID);
    EXPECT_EQ(tool.location(noteID), NoteLocation::archive);
    // The archive mark is cleared before the note is trashed, so the next answer rests on the
    // trash mark alone.
    sim.unarchiveNote(noteID);
    sim.trashNote(noteID);
    EXPECT_EQ(tool.location(noteID), NoteLocation::trash);
    tool.untrash(noteID);
    EXPECT_EQ(tool.location(noteID), NoteLocation::notes);
}

TEST_F(BearToolTest, CreatesAndAppends) {
    const QString created = tool.create(QStringLiteral("# New\nfirst"));
    EXPECT_EQ(sim.noteText(created), QStringLiteral("# New\nfirst"));
    tool.append(created, QStringLiteral("second"));
    // append puts the new text on a line of its own: neither "first" nor "second" brought the
    // newline between them.
    EXPECT_EQ(sim.noteText(created), QStringLiteral("# New\nfirst\nsecond"));
}

TEST_F(BearToolTest, AToolThatNeverEndsIsTerminatedAfterItsPatience) {
    faults({QStringLiteral("hang:cat")});
    BearTool impatient(0.3);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(refusalOf([&] { impatient.read(noteID); }), BearRefusal::noAnswer());
    // The lower bound shows that the patience of 0.3 is taken as seconds and waited out in full.
    // The upper bound stays below the fixture's own five seconds.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_FALSE(bearProcessRunning());
}

TEST_F(BearToolTest, ARunningToolIsEndedWhenTheProgramEndsItsChildren) {
    faults({QStringLiteral("hang:cat")});
    // The patience is far longer than the ten seconds allowed below, so an end within that time
    // cannot come from the patience running out.
    BearTool patient(60.0);
    // read blocks until the tool ends, so it needs a thread of its own. The future is declared
    // after patient and thus destroyed first, and its destructor waits for the thread, so the tool
    // outlives the call even when an assertion leaves early.
    auto reading = std::async(std::launch::async, [&] { return refusalOf([&] { patient.read(noteID); }); });
    // The child must be running before it is told to stop, or stopRunningChildren would find
    // nothing to end.
    ASSERT_TRUE(childRuns());
    stopRunningChildren();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The ended tool wrote no complaint, so the result is the text for an empty one and not
    // noAnswer.
    EXPECT_EQ(reading.get(), BearRefusal::said(QStringLiteral("Bear refused without saying why.")));
    EXPECT_FALSE(bearProcessRunning());
}

TEST_F(BearToolTest, AChildOfTheToolThatKeepsItsOutputOpenDoesNotHoldTheCaller) {
    faults({QStringLiteral("linger:cat")});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(tool.read(noteID).content, QStringLiteral("# Groceries\nMilk"));
    // Five seconds is the tool's patience. Waiting for the pipes to close would use it up, so the
    // answer has to be taken when the tool itself ends.
    EXPECT_LT(elapsed.elapsed(), 5000);
    // The child still holds the pipes.
    EXPECT_TRUE(bearProcessRunning());
}

TEST_F(BearToolTest, AToolThatExitsBeforeReadingItsInputDoesNotTakeTheProgramDown) {
    faults({QStringLiteral("refuse:overwrite=Error: not now")});
    // Four mebibytes are more than a pipe holds, so writing is still under way when the tool
    // exits. A write to a pipe without a reader raises SIGPIPE, which by default ends the whole
    // process.
    const QString large(4 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(refusalOf([&] { tool.overwrite(noteID, "h", large); }),
              BearRefusal::said(QStringLiteral("not now")));
}

TEST_F(BearToolTest, AToolThatCannotBeStartedIsTheSystemsMessage) {
    // The bundle stays and just the tool inside it goes, so Bear is still found and the failure
    // comes from starting the process. The wording is the system's, so the test asks no more than
    // that there is some.
    QFile::remove(bearToolPath(bundle()));
    const auto refusal = refusalOf([&] { tool.read(noteID); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, BearRefusal::Kind::said);
    EXPECT_FALSE(refusal->text.isEmpty());
}

TEST_F(BearToolTest, OpensAFileWithBearsApplication) {
    const QString textBundle = home.file(QStringLiteral("Plain.textbundle"));
    writeFile(joinPath(textBundle, QStringLiteral("info.json")), R"({"version": 2})");
    writeFile(joinPath(textBundle, QStringLiteral("text.md")), "# Imported\nby Bear");
    const auto before = library.allNoteIDs();
    tool.openWithBear(textBundle);
    QElapsedTimer waited;
    waited.start();
    // openWithBear returns before the import is done, so the library is asked every 20 ms until a
    // note appears or ten seconds have passed.
    while (library.allNoteIDs().size() == before.size() && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_EQ(library.allNoteIDs().size(), before.size() + 1);
}

TEST_F(BearToolTest, OpeningWithABundleWithoutItsExecutableIsTheSystemsMessage) {
    // The rest of the bundle stays in place, so the refusal is about starting the application and
    // not bearMissing.
    QFile::remove(joinPath(bundle(), QStringLiteral("Contents/MacOS/Bear")));
    const auto refusal = refusalOf([&] { tool.openWithBear(home.file(QStringLiteral("x.textbundle"))); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, BearRefusal::Kind::said);
}

// White space is trimmed first and then one "Error: " dropped. "Error: " has lost its space by
// then, no longer matches and stays as "Error:". "Error:  two spaces" loses seven characters and
// keeps its second space, since nothing is trimmed afterwards. The prefix is case-sensitive, and
// an invalid UTF-8 byte becomes the replacement character.
TEST(ComplaintText, TrimsAndDropsOneErrorPrefix) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"  Error: The note is locked.\n", "The note is locked."},
        {"", "Bear refused without saying why."},
        {" \n\t\r\n", "Bear refused without saying why."},
        {"Error: ", "Error:"},
        {"Error: Error: twice", "Error: twice"},
        {"error: lower case", "error: lower case"},
        {"Error:no space", "Error:no space"},
        {"Error:  two spaces\n", " two spaces"},
        {"bad \xff byte", QStringLiteral("bad \uFFFD byte")},
    };
    for (const auto& [complaint, expected] : cases)
        EXPECT_EQ(complaintText(complaint), expected) << complaint.toStdString();
}

TEST(BearAppURL, FindsBearsBundleByTheIdentifierInItsInfoPlistOfEitherFormat) {
    TempHome home;
    const QString applications = home.file(QStringLiteral("Applications"));
    // The identifier has to match as a whole, so one that goes on with ".helper" is passed over.
    // This bundle and the broken one stay during the rounds below, and the search has to get past
    // both.
    writePlist(joinPath(applications, QStringLiteral("Another.app/Contents/Info.plist")),
               {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.shinyfrog.bear.helper")}},
               PlistFormat::xml);
    writeFile(joinPath(applications, QStringLiteral("Broken.app/Contents/Info.plist")), "not a plist");
    EXPECT_EQ(bearAppURL(), std::nullopt);
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        installBearApp(home.path(), simProgram, format);
        EXPECT_EQ(bearAppURL(), simAppBundle(home.path()));
        // Without this the XML bundle would still be there in the binary round and could be what
        // is found.
        QDir(simAppBundle(home.path())).removeRecursively();
    }
}

TEST_F(BearToolTest, EveryOperationGivesBearExactlyItsArgumentsAndInput) {
    const QString recording = home.file(QStringLiteral("runs"));
    faults({QStringLiteral("record=") + recording});
    const QString file = home.file(QStringLiteral("photo.png"));
    writeFile(file, "png bytes");
    const QString textBundle = home.file(QStringLiteral("Plain.textbundle"));
    writeFile(joinPath(textBundle, QStringLiteral("text.md")), "# Imported");
    const QString hash = tool.read(noteID).hash;
    // The read that fetched the hash was recorded as well. Its record has to go, or the first case
    // would count two runs.
    QFile::remove(recording);
    const QString& id = noteID;

    // An operation and the one run it must cause: the program's name, its arguments in order and
    // the bytes on its standard input.
    struct Case {
        const char* name;
        std::function<void()> call;
        RecordedRun run;
    };
    const QStringList json{QStringLiteral("--format"), QStringLiteral("json")};
    // The cases share one note and their order matters. overwrite needs the hash taken above, so
    // it stands before append, which changes the text. An operation without input must give an
    // empty one.
    const Case cases[] = {
        {"read", [&] { tool.read(id); }, {"bearcli", QStringList{"cat", id} + json, {}}},
        {"overwrite",
         [&] { tool.overwrite(id, hash, QStringLiteral("# Groceries\nMilk, tea")); },
         {"bearcli", {"overwrite", id, "--base", hash, "--force"}, "# Groceries\nMilk, tea"}},
        {"attachmentNames",
         [&] { tool.attachmentNames(id); },
         {"bearcli", QStringList{"attachments", "list", id} + json, {}}},
        {"addAttachment",
         [&] { tool.addAttachment(id, QStringLiteral("photo.png"), file); },
         {"bearcli", {"attachments", "add", id, "--filename", "photo.png"}, "png bytes"}},
        {"location",
         [&] { tool.location(id); },
         {"bearcli", QStringList{"show", id} + json + QStringList{"--fields", "location"}, {}}},
        {"create",
         [&] { tool.create(QStringLiteral("# New\nnote")); },
         {"bearcli", QStringList{"create"} + json + QStringList{"--fields", "id"}, "# New\nnote"}},
        {"append", [&] { tool.append(id, QStringLiteral("more")); }, {"bearcli", {"append", id}, "more"}},
        {"untrash", [&] { tool.untrash(id); }, {"bearcli", {"restore", id}, {}}},
        {"openWithBear", [&] { tool.openWithBear(textBundle); }, {"Bear", {textBundle}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(c.call());
        // Bear's application records its run by itself, after it was started.
        QElapsedTimer waited;
        waited.start();
        while (recordedRuns(recording).empty() && waited.elapsed() < 10000)
            QThread::msleep(20);
        const std::vector<RecordedRun> runs = recordedRuns(recording);
        // Exactly one run: an operation may not ask Bear anything beforehand or try a second time.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs.front().program, c.run.program);
        EXPECT_EQ(runs.front().arguments, c.run.arguments);
        EXPECT_EQ(runs.front().input, c.run.input);
        // The next case waits for a record to appear and counts it, so it has to start without
        // one.
        QFile::remove(recording);
    }
}

// This starts the tool directly, because BearTool's overwrite passes --force each time. That is
// harmless to a newer text as long as a base that doesn't match is refused with and without the
// option.
TEST_F(BearToolTest, BearRefusesAStaleBaseWhateverForceSays) {
    for (const bool force : {true, false}) {
        QProcess process;
        QStringList arguments{QStringLiteral("overwrite"), noteID, QStringLiteral("--base"),
                              QStringLiteral("stale")};
        if (force)
            arguments << QStringLiteral("--force");
        process.start(bearToolPath(bundle()), arguments);
        process.write("Lost typing");
        // Closing the channel gives the tool the end of its input.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 1) << force;
        EXPECT_EQ(sim.noteText(noteID), QStringLiteral("# Groceries\nMilk")) << force;
    }
}

TEST_F(BearToolTest, AToolThatPrintsWithoutEndIsStoppedAndItsAnswerUnread) {
    // With a minute of patience, a test that ends sooner shows that the amount of output stopped
    // the tool. The refusal is accordingly unreadable and not noAnswer.
    BearTool patient(60.0);
    for (const char* fault : {"flood:cat", "flood-errors:cat"}) {
        SCOPED_TRACE(fault);
        faults({QString::fromLatin1(fault)});
        EXPECT_EQ(refusalOf([&] { patient.read(noteID); }), unreadable);
        EXPECT_FALSE(bearProcessRunning());
    }
}
