/*
 * Turns command lines into work on a simulated Bear, and decides by the name the program was
 * started under whether it acts as the simulator, as Bear's application or as its command-line
 * tool. For the simulator, a leading "--home" is taken off and the rest goes to runCommand with a
 * table of commands. An entry of the table sets the number of words and the options, and its
 * function gets the parsed arguments with the home folder and the output streams. Functions that
 * work on notes open a BearSim of their own, so one command finds what another left through the
 * files under the home.
 */
#include "SimCommands.h"

#include "BearSim.h"
#include "SimApp.h"
#include "SimFaults.h"
#include "SimTool.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace quillby {

namespace {

const QString program = QStringLiteral("bear-sim");

const QString about = QStringLiteral(
    "Usage: bear-sim [--home DIR] COMMAND [ARGUMENTS]\n"
    "\n"
    "A simulated Bear for tests and benchmarks. It keeps Bear's data folder, database and attachment files\n"
    "where Bear keeps them on a Mac, under the home folder DIR (default: $HOME):\n"
    "  Library/Group Containers/9K33E3U3T4.net.shinyfrog.bear/Application Data\n"
    "Notes are named by their id, as \"list\" shows it. A TEXT of \"-\" is read from standard input.\n"
    "\n"
    "Example: bear-sim --home /tmp/mac seed 1000 --attachments 0.05 --locked 0.02");

// Reads standard input to its end as UTF-8 and keeps a final line break, so a text piped in from
// echo ends with one.
QString textArgument(const QString& word) {
    if (word != QLatin1String("-"))
        return word;
    QFile input;
    // The command line itself is in order here, so this is a BearSimError, which ends in status 1,
    // and not a UsageError, which ends in status 2.
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw BearSimError(QStringLiteral("Could not read standard input."));
    return QString::fromUtf8(input.readAll());
}

// An option that is not given counts as 0, so no note gets the property. Both ends are allowed: 1
// asks for all notes.
double share(const Arguments& arguments, const QString& name) {
    const double value = arguments.number(name, 0);
    if (value < 0 || value > 1)
        throw UsageError(QStringLiteral("--") + name + QStringLiteral(" is a share from 0 to 1."));
    return value;
}

// The option is read as a real number, and a fraction shows when the value differs from its whole
// part: 2.5 is compared with 2 and refused, while 3.0 passes as 3. Zero is accepted.
int count(const Arguments& arguments, const QString& name, int fallback) {
    const double value = arguments.number(name, fallback);
    if (value < 0 || value != int(value))
        throw UsageError(QStringLiteral("--") + name + QStringLiteral(" is a whole number."));
    return int(value);
}

// A command that takes one note id and changes that note.
Command noteCommand(const QString& name, const QString& summary, void (BearSim::*change)(const QString&)) {
    // The two ones are the least and the most words, which is what lets the function below read
    // the first word without a check. The parameter type of change also picks the overload:
    // lockNote exists by note id and by row key, and only the one by id fits. The lambda copies
    // change because it runs after noteCommand has returned.
    return {name,
            QStringLiteral("ID"),
            summary,
            1,
            1,
            {},
            {},
            [change](const Arguments& arguments, CommandContext& context) {
                BearSim sim(context.home);
                (sim.*change)(arguments.words[0]);
                return 0;
            }};
}

// Checks the whole command line before it opens the BearSim. Opening lays out the data folder, so
// in the other order a mistyped option would leave a new library behind.
int seed(const Arguments& arguments, CommandContext& context) {
    bool ok = false;
    SeedOptions options;
    options.count = arguments.words[0].toInt(&ok);
    // The conversion fails for a word that is not a whole number or does not fit an int; a
    // negative number converts, so it needs its own check. Zero is allowed and adds no notes.
    if (!ok || options.count < 0)
        throw UsageError(QStringLiteral("N is a whole number of notes."));
    options.attachmentShare = share(arguments, QStringLiteral("attachments"));
    options.lockedShare = share(arguments, QStringLiteral("locked"));
    // The fallbacks are the defaults of SeedOptions, 2000 and 100 * 1024 = 102400 bytes. The
    // summary of the seed command repeats both figures as text, so they have to change together.
    options.textBytes = count(arguments, QStringLiteral("text-bytes"), options.textBytes);
    options.attachmentBytes = count(arguments, QStringLiteral("attachment-bytes"), options.attachmentBytes);
    options.randomSeed = uint32_t(count(arguments, QStringLiteral("seed"), int(options.randomSeed)));
    // Dropping empty parts makes "a,,b" two tags, and an option that is not given no tags at all
    // instead of one empty tag.
    const QStringList tags =
        arguments.option(QStringLiteral("tags")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    BearSim sim(context.home);
    context.out << sim.seed(options, tags).size() << " notes created\n";
    return 0;
}

// States can occur together and are then joined by commas in a fixed order, such as
// "trashed,locked". Permanently deleted notes are listed too, with their state.
int list(const Arguments&, CommandContext& context) {
    BearSim sim(context.home);
    for (const BearSim::Listing& note : sim.notes()) {
        QStringList states;
        if (note.trashed)
            states << QStringLiteral("trashed");
        if (note.archived)
            states << QStringLiteral("archived");
        if (note.locked)
            states << QStringLiteral("locked");
        if (note.deleted)
            states << QStringLiteral("deleted");
        // The dash keeps the second column from being empty. The title stands last, so a tab
        // inside it would not shift the id or the states.
        context.out << note.id << '\t'
                    << (states.isEmpty() ? QStringLiteral("-") : states.join(QLatin1Char(','))) << '\t'
                    << note.title << '\n';
    }
    return 0;
}

// Opens the file before the BearSim, so a path that cannot be read changes nothing under the home.
int attach(const Arguments& arguments, CommandContext& context) {
    QFile file(arguments.words[1]);
    if (!file.open(QIODevice::ReadOnly))
        throw BearSimError(QStringLiteral("Could not read ") + arguments.words[1]);
    BearSim sim(context.home);
    // The flag alone decides: without it any file becomes an image, whatever its name or content.
    const auto kind =
        arguments.flag(QStringLiteral("as-file")) ? AttachmentKind::file : AttachmentKind::image;
    // The note gets only the last part of the path as the file name: /tmp/pictures/a.png is
    // attached as a.png. The content is read into memory whole.
    context.out << sim.addAttachment(arguments.words[0], QFileInfo(file.fileName()).fileName(),
                                     file.readAll(), kind)
                << '\n';
    return 0;
}

} // namespace

// Entries are filled by position in the order of Command's fields: name, usage, summary, least and
// most words, options with a value, options without one, function. The functions read their words
// by index on the strength of the least number, so lowering it calls for a check there, as
// open-note has for its optional id.
std::vector<Command> simCommands() {
    return {
        {QStringLiteral("init"),
         {},
         QStringLiteral("Lays out Bear's data folder and an empty database."),
         0,
         0,
         {},
         {},
         [](const Arguments&, CommandContext& context) {
             // Constructing the BearSim does all the work of this command. The unnamed object
             // lasts until the end of the statement, so its folder can still be printed.
             context.out << BearSim(context.home).dataFolder << '\n';
             return 0;
         }},
        {QStringLiteral("seed"),
         QStringLiteral(
             "N [--attachments SHARE] [--locked SHARE] [--text-bytes BYTES] [--attachment-bytes BYTES] "
             "[--seed NUMBER] [--tags A,B,...]"),
         QStringLiteral(
             "Adds N notes of about BYTES of text (2000); a SHARE from 0 to 1 of them gets an image of "
             "BYTES (102400), another share is locked; with TAGS, note i mentions the i-th of them, round "
             "and round. The same seed gives the same notes."),
         1,
         1,
         {QStringLiteral("attachments"), QStringLiteral("locked"), QStringLiteral("text-bytes"),
          QStringLiteral("attachment-bytes"), QStringLiteral("seed"), QStringLiteral("tags")},
         {},
         seed},
        {QStringLiteral("create"),
         QStringLiteral("TEXT [--id ID]"),
         QStringLiteral("Adds a note, its title from the first line, and prints its id."),
         1,
         1,
         {QStringLiteral("id")},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             BearSim sim(context.home);
             // An empty id counts as none: createNote then gets no id instead of an empty one, and
             // the id it answers is printed either way.
             const QString id = arguments.option(QStringLiteral("id"));
             context.out << sim.createNote(textArgument(arguments.words[0]),
                                           id.isEmpty() ? std::nullopt : std::optional(id))
                         << '\n';
             return 0;
         }},
        {QStringLiteral("edit"),
         QStringLiteral("ID TEXT"),
         QStringLiteral("Replaces the note's text; a new modification date and version, as Bear's edits."),
         2,
         2,
         {},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             // The BearSim is opened before a "-" is read from standard input, so the library is
             // already laid out while the command waits for its text.
             BearSim(context.home).editNote(arguments.words[0], textArgument(arguments.words[1]));
             return 0;
         }},
        {QStringLiteral("text"),
         QStringLiteral("ID"),
         QStringLiteral("Prints the note's text, decrypted when locked."),
         1,
         1,
         {},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             // The line break at the end is not part of the note. Piping this output back through
             // "edit ID -" therefore makes the text one line break longer.
             context.out << BearSim(context.home).noteText(arguments.words[0]) << '\n';
             return 0;
         }},
        {QStringLiteral("attach"),
         QStringLiteral("ID FILE [--as-file]"),
         QStringLiteral(
             "Copies FILE into \"Local Files\" as an image of the note (a file with --as-file) and "
             "prints the attachment's id."),
         2,
         2,
         {},
         {QStringLiteral("as-file")},
         attach},
        noteCommand(QStringLiteral("trash"), QStringLiteral("Moves the note to Bear's trash."),
                    &BearSim::trashNote),
        noteCommand(QStringLiteral("untrash"), QStringLiteral("Takes the note out of the trash."),
                    &BearSim::untrashNote),
        noteCommand(QStringLiteral("archive"), QStringLiteral("Archives the note."), &BearSim::archiveNote),
        noteCommand(QStringLiteral("unarchive"), QStringLiteral("Takes the note out of the archive."),
                    &BearSim::unarchiveNote),
        noteCommand(QStringLiteral("lock"), QStringLiteral("Encrypts the note with the library's password."),
                    &BearSim::lockNote),
        noteCommand(QStringLiteral("unlock"), QStringLiteral("Removes the note's lock for good."),
                    &BearSim::unlockNote),
        noteCommand(
            QStringLiteral("delete"),
            QStringLiteral("Marks the note permanently deleted; its row stays, as Bear keeps it for sync."),
            &BearSim::deleteNote),
        noteCommand(QStringLiteral("purge"), QStringLiteral("Removes the note's rows and files altogether."),
                    &BearSim::purgeNote),
        {QStringLiteral("list"),
         {},
         QStringLiteral("Prints every note: id, states and title, separated by tabs."),
         0,
         0,
         {},
         {},
         list},
        {QStringLiteral("install-app"),
         QStringLiteral("[--binary-plist]"),
         QStringLiteral(
             "Installs ~/Applications/Bear.app, whose Contents/MacOS/bearcli answers as Bear's command-line "
             "tool and whose Contents/MacOS/Bear imports the text bundles it is given; both are this "
             "program. Its Info.plist is XML, or binary with --binary-plist."),
         0,
         0,
         {},
         {QStringLiteral("binary-plist")},
         [](const Arguments& arguments, CommandContext& context) {
             // Installs the running program's own file. Started under the names it gets in the
             // bundle, it takes the other two branches of runAsInvoked.
             installBearApp(context.home, QCoreApplication::applicationFilePath(),
                            arguments.flag(QStringLiteral("binary-plist")) ? PlistFormat::binary
                                                                           : PlistFormat::xml);
             context.out << simAppBundle(context.home) << '\n';
             return 0;
         }},
        {QStringLiteral("open-note"),
         QStringLiteral("[ID] [--xml]"),
         QStringLiteral(
             "Writes Bear's preferences file naming the note open in Bear (none without ID), in the "
             "binary format, or XML with --xml."),
         0,
         1,
         {},
         {QStringLiteral("xml")},
         [](const Arguments& arguments, CommandContext& context) {
             // Here binary is the default and the flag asks for XML; for install-app it is the
             // other way round.
             writeOpenNote(context.home,
                           arguments.words.isEmpty() ? std::nullopt : std::optional(arguments.words[0]),
                           arguments.flag(QStringLiteral("xml")) ? PlistFormat::xml : PlistFormat::binary);
             return 0;
         }},
        {QStringLiteral("faults"),
         QStringLiteral("[SWITCH...]"),
         QStringLiteral(
             "Sets the fault switches of the simulated Bear, none to clear them: hang, hang-after, empty, "
             "garbage, "
             "reply=TEXT, linger, error=CODE[ MESSAGE], refuse=TEXT, each optionally limited to a subcommand "
             "as in "
             "hang:cat or empty:attachments list; wrong-case, empty-id, edit-between, slow-import=SECONDS "
             "and no-import. $BEAR_SIM_FAULTS adds switches separated by \";\"."),
         0,
         100,
         {},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             // A word is passed on as one whole switch, so one with a space in it, such as
             // "empty:attachments list", has to be quoted in a shell.
             SimFaults::write(context.home, arguments.words);
             return 0;
         }},
    };
}

namespace {

// The tag commands are not part of simCommands and are added behind its entries here, so a caller
// that takes simCommands alone does not get them.
std::vector<Command> allCommands() {
    std::vector<Command> commands = simCommands();
    for (Command& command : tagCommands())
        commands.push_back(std::move(command));
    return commands;
}

} // namespace

int runBearSim(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QStringList rest = arguments;
    QString home = homeFolder();
    // The option counts only in first place and with a value after it: "--home /tmp/mac list"
    // leaves "list" for runCommand. Anywhere else, or without a value, it stays among the
    // arguments, and the home is the one from homeFolder.
    if (rest.size() >= 2 && rest.front() == QLatin1String("--home")) {
        home = rest[1];
        rest = rest.mid(2);
    }
    CommandContext context{home, out, err};
    return runCommand(program, about, allCommands(), rest, context);
}

// Only the file name of self chooses the role, and it has to match exactly; a program under
// another name is the simulator. The first argument is the program's own name, which is why it is
// dropped in each branch.
int runAsInvoked(const QString& self, const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString name = QFileInfo(self).fileName();
    // For the two names in the bundle the home follows from where the executable lies:
    // /tmp/mac/Applications/Bear.app/Contents/MacOS/bearcli belongs to /tmp/mac. So self has to be
    // the full path and not just the name.
    if (name == toolExecutableName)
        return runBearTool(homeOfBundleExecutable(self), arguments.mid(1), out, err);
    if (name == appExecutableName)
        return runBearApp(homeOfBundleExecutable(self), arguments.mid(1), err);
    return runBearSim(arguments.mid(1), out, err);
}

} // namespace quillby
