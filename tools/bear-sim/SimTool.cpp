/*
 * Plays one run of the command-line tool against a simulated library. runBearTool() loads the
 * fault switches, records the run, lets a fault replace it if one applies, and otherwise hands the
 * arguments to a table of commands bound to the methods of one Tool. Those methods work through a
 * BearSim on the given home and report refusals by throwing, which the wrapper made by command()
 * turns into a JSON or plain error and exit status 1. Standard input is read at most once and
 * kept, because both the recording and the command may need it.
 */
#include "SimTool.h"

#include "BearSim.h"
#include "CommandLine.h"
#include "SimApp.h"
#include "SimFaults.h"
#include "SimRecord.h"
#include "bear/BearRecords.h"
#include "platform/BearPaths.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QVariantMap>
#include <csignal>
#include <unistd.h>

namespace quillby {

namespace {

const QString program = QStringLiteral("bearcli");
const QString about =
    QStringLiteral("Usage: bearcli COMMAND [ARGUMENTS]\n\nThe simulated Bear's command-line tool.");

// A refusal of the tool: a JSON error with --format json, else "Error: " and the message on standard error.
struct ToolRefusal {
    // Reaches the caller in the JSON form only; the plain form prints just the message.
    QString code;
    QString message;
};

ToolRefusal notFound() {
    return {QStringLiteral("note_not_found"), QStringLiteral("Note not found.")};
}

ToolRefusal locked() {
    return {QStringLiteral("note_locked"), QStringLiteral("The note is locked.")};
}

// Read once: a recorded run has read it before its command.
QByteArray standardInput() {
    // The stream can be read to its end only once, so later calls get the kept bytes. The optional
    // tells an input that was read and found empty from one not read yet.
    static std::optional<QByteArray> read;
    if (!read) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            throw ToolRefusal{QStringLiteral("input"), QStringLiteral("Could not read standard input.")};
        read = input.readAll();
    }
    return *read;
}

void print(QTextStream& out, const QJsonDocument& document) {
    out << QString::fromUtf8(document.toJson(QJsonDocument::Compact)) << '\n';
}

void print(QTextStream& out, const QJsonObject& object) {
    print(out, QJsonDocument(object));
}

// Both the hash that cat prints and the one overwrite compares with its base come from here; they
// have to stay the same function or every base would look stale.
QString hashOf(const QString& text) {
    return markDigest(text);
}

struct Tool {
    // Declared before `sim`, whose initializer uses it: members are initialized in the order of
    // declaration.
    QString home;
    SimFaults faults;
    BearSim sim{home};

    // The note of that id; refused when Bear has none or, unless `evenLocked`, when it is locked.
    BearSim::Listing note(const QString& id, bool evenLocked = false) {
        const auto found = sim.note(id);
        if (!found)
            throw notFound();
        if (found->locked && !evenLocked)
            throw locked();
        return *found;
    }

    int cat(const Arguments& arguments, CommandContext& context) {
        const QString id = arguments.words[0];
        // Called for its refusals alone; the listing is not needed. The other commands that work
        // on a note's content do the same before they touch it.
        note(id);
        const QString text = sim.noteText(id);
        print(context.out,
              QJsonObject{{QStringLiteral("content"), text}, {QStringLiteral("hash"), hashOf(text)}});
        return 0;
    }

    // Replaces the whole text with standard input. With a base, the write goes through only while
    // the note still has the text that cat hashed: if cat saw "a" and the note has since become
    // "a\nb", the digests differ and the answer is a conflict. Without a base nothing is compared.
    int overwrite(const Arguments& arguments, CommandContext&) {
        const QString id = arguments.words[0];
        note(id);
        const QString text = QString::fromUtf8(standardInput());
        const QString base = arguments.option(QStringLiteral("base"));
        // A stale base is refused whatever "--force" says: the write would lose what changed since.
        if (!base.isEmpty() && base != hashOf(sim.noteText(id)))
            throw ToolRefusal{QStringLiteral("conflict"),
                              QStringLiteral("The note changed since it was read.")};
        sim.editNote(id, text);
        return 0;
    }

    // The note is looked up before the action is checked, so an unknown action on an unknown note
    // answers that the note was not found. Listing is refused for a locked note just as adding is.
    int attachments(const Arguments& arguments, CommandContext& context) {
        const QString action = arguments.words[0];
        const QString id = arguments.words[1];
        note(id);
        if (action == QLatin1String("list")) {
            QJsonArray list;
            for (const QString& name : sim.attachmentNames(id))
                list.append(QJsonObject{{QStringLiteral("filename"), name}});
            print(context.out, QJsonDocument(list));
            return 0;
        }
        if (action != QLatin1String("add"))
            throw UsageError(QStringLiteral("attachments takes list or add."));
        // The name has to be a single path component: an empty one, one with a slash and the two
        // directory names are refused before standard input is asked for.
        const QString name = arguments.option(QStringLiteral("filename"));
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
            name == QLatin1String("."))
            throw ToolRefusal{QStringLiteral("invalid_filename"),
                              QStringLiteral("The file name is not valid.")};
        // The kind follows from the text after the last dot, in lower case: "photo.PNG" gives
        // "png" and is an image, "notes.pdf" gives "pdf" and is a file. The content is not looked
        // at.
        const bool image = QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("gif"), QStringLiteral("heic")}
                               .contains(name.section(QLatin1Char('.'), -1).toLower());
        sim.addAttachment(id, name, standardInput(), image ? AttachmentKind::image : AttachmentKind::file);
        return 0;
    }

    int show(const Arguments& arguments, CommandContext& context) {
        // A locked note still tells where it is, since this answer shows none of its text.
        const BearSim::Listing found = note(arguments.words[0], true);
        // The trash is tested first, so a note that is both archived and trashed is reported in
        // the trash.
        QString place = found.trashed    ? QStringLiteral("trash")
                        : found.archived ? QStringLiteral("archive")
                                         : QStringLiteral("notes");
        // Turns "notes" into "Notes", for callers that compare the location exactly.
        if (faults.has(QStringLiteral("wrong-case")))
            place[0] = place[0].toUpper();
        print(context.out, QJsonObject{{QStringLiteral("location"), place}});
        return 0;
    }

    int create(const Arguments&, CommandContext& context) {
        const QString text = QString::fromUtf8(standardInput());
        // With the fault, createNote() is not called at all, so the library stays as it was
        // although the exit status is 0.
        const QString id = faults.has(QStringLiteral("empty-id")) ? QString() : sim.createNote(text);
        print(context.out, QJsonObject{{QStringLiteral("id"), id}});
        return 0;
    }

    int append(const Arguments& arguments, CommandContext&) {
        const QString id = arguments.words[0];
        note(id);
        const QString addition = QString::fromUtf8(standardInput());
        const QString text = sim.noteText(id);
        // Puts the addition on a line of its own without leaving a blank one: "a" and "b" give
        // "a\nb", "a\n" and "b" give the same, and an empty note becomes just "b".
        sim.editNote(id, text.isEmpty() || text.endsWith(QLatin1Char('\n'))
                             ? text + addition
                             : text + QLatin1Char('\n') + addition);
        return 0;
    }

    int restore(const Arguments& arguments, CommandContext&) {
        const QString id = arguments.words[0];
        // Locked notes can be restored too. A note that is not in the trash is left alone and the
        // command still succeeds, so repeating it does no harm.
        if (note(id, true).trashed)
            sim.untrashNote(id);
        return 0;
    }

    int app(const Arguments& arguments, CommandContext& context) {
        if (arguments.words[0] != QLatin1String("get-selection"))
            throw UsageError(QStringLiteral("app takes get-selection."));
        // The open note is whatever id the application's preferences hold. Preferences that cannot
        // be read, a missing key and an id that no longer belongs to a note all end in the same
        // refusal. The lookup goes to `sim` directly, past the lock check, so a locked note can be
        // the selection.
        const auto preferences = readPropertyList(bearPreferencesPath(home));
        const QString id = preferences ? preferences->toMap().value(openNoteKey).toString() : QString();
        const auto found = id.isEmpty() ? std::nullopt : sim.note(id);
        if (!found)
            throw ToolRefusal{QStringLiteral("no_selection"), QStringLiteral("No note is open.")};
        print(context.out,
              QJsonObject{{QStringLiteral("id"), found->id}, {QStringLiteral("title"), found->title}});
        return 0;
    }
};

using Handler = int (Tool::*)(const Arguments&, CommandContext&);

// The form depends on the command's own format option. The overwrite, append and restore commands
// do not list that option, so their refusals are meant for standard error.
int refuse(const ToolRefusal& refusal, const Arguments& arguments, CommandContext& context) {
    if (arguments.option(QStringLiteral("format")) == QLatin1String("json")) {
        print(context.out, QJsonObject{{QStringLiteral("error"),
                                        QJsonObject{{QStringLiteral("code"), refusal.code},
                                                    {QStringLiteral("message"), refusal.message}}}});
    } else {
        context.err << "Error: " << refusal.message << '\n';
    }
    return 1;
}

Command command(Tool& tool, QString name, QString usage, qsizetype words, QStringList values,
                QStringList flags, Handler handler) {
    // Holds the tool by reference, so the Tool has to outlive the commands made from it. Both
    // kinds of failure are caught here, around the handler, which lets the handlers throw from any
    // depth; a BearSimError is reported under the code "failed".
    auto run = [&tool, handler](const Arguments& arguments, CommandContext& context) {
        try {
            return (tool.*handler)(arguments, context);
        } catch (const BearSimError& error) {
            return refuse({QStringLiteral("failed"), error.message}, arguments, context);
        } catch (const ToolRefusal& refusal) {
            return refuse(refusal, arguments, context);
        }
    };
    return {std::move(name), std::move(usage),  QString(),        words,
            words,           std::move(values), std::move(flags), run};
}

// Faults that replace the whole run; absent when the tool runs normally.
std::optional<int> fault(const SimFaults& faults, const QStringList& arguments, QTextStream& out,
                         QTextStream& err) {
    // The checks run in a fixed order and the first match decides, so a hang wins over every other
    // fault here and an empty reply over an error.
    if (faults.has(QStringLiteral("hang"), arguments)) {
        // Until the caller gives up and terminates it; bounded so that nothing is left behind for long.
        QThread::sleep(300);
        return 1;
    }
    if (faults.has(QStringLiteral("empty"), arguments))
        return 0;
    if (const auto answer = faults.find(QStringLiteral("reply"), arguments)) {
        out << *answer << '\n';
        return 0;
    }
    if (faults.has(QStringLiteral("garbage"), arguments)) {
        out << "Bear says: {not json\n";
        return 0;
    }
    if (const auto error = faults.find(QStringLiteral("error"), arguments)) {
        // The value splits at its first space: "note_locked Try later" gives the code
        // "note_locked" and the message "Try later". Without a space there is no message key at
        // all, rather than an empty one.
        QJsonObject details{{QStringLiteral("code"), error->section(QLatin1Char(' '), 0, 0)}};
        if (error->contains(QLatin1Char(' ')))
            details.insert(QStringLiteral("message"), error->section(QLatin1Char(' '), 1));
        print(out, QJsonObject{{QStringLiteral("error"), details}});
        return 1;
    }
    if (const auto text = faults.find(QStringLiteral("refuse"), arguments)) {
        // Written exactly as given, with no line break added.
        err << *text;
        return 1;
    }
    // Only the child stops here; the parent goes on to the normal run. The child leaves by _exit
    // so that it neither runs the parent's exit handlers nor writes out buffered output a second
    // time.
    if (faults.has(QStringLiteral("linger"), arguments) && ::fork() == 0) {
        // The child holds the tool's standard output and error open after the tool has ended.
        ::sleep(10);
        ::_exit(0);
    }
    return std::nullopt;
}

// A person types into the note just before Bear takes a write over it, whatever Bear then does with it.
void editBetween(const QString& home, const SimFaults& faults, const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[0] != QLatin1String("overwrite") ||
        !faults.has(QStringLiteral("edit-between")))
        return;
    BearSim sim(home);
    // An id without a note is left for the command itself to refuse.
    if (sim.note(arguments[1]))
        sim.editNote(arguments[1], sim.noteText(arguments[1]) + QStringLiteral("\nEdited meanwhile."));
}

} // namespace

int runBearTool(const QString& home, const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const SimFaults faults = SimFaults::load(home);
    // Standard input is read here only when the run is recorded. Reading it for every run would
    // make a command that takes no input wait for its caller to close the stream.
    if (faults.has(QStringLiteral("record")))
        recordRun(faults, {program, arguments, standardInput()});
    if (flood(faults, arguments))
        return 0;
    // Comes before fault(), so the edit is in the library even when the write is then answered
    // with an error or hangs.
    editBetween(home, faults, arguments);
    if (const auto status = fault(faults, arguments, out, err))
        return *status;
    // Lives on this stack frame until the commands that refer to it have run.
    Tool tool{home, faults};
    const QStringList json{QStringLiteral("format")};
    const std::vector<Command> commands = {
        command(tool, QStringLiteral("cat"), QStringLiteral("ID --format json"), 1, json, {}, &Tool::cat),
        command(tool, QStringLiteral("overwrite"), QStringLiteral("ID [--base HASH] [--force] < TEXT"), 1,
                {QStringLiteral("base")}, {QStringLiteral("force")}, &Tool::overwrite),
        command(tool, QStringLiteral("attachments"),
                QStringLiteral("list ID --format json | add ID --filename NAME < FILE"), 2,
                {QStringLiteral("format"), QStringLiteral("filename")}, {}, &Tool::attachments),
        command(tool, QStringLiteral("show"), QStringLiteral("ID --format json --fields location"), 1,
                {QStringLiteral("format"), QStringLiteral("fields")}, {}, &Tool::show),
        command(tool, QStringLiteral("create"), QStringLiteral("--format json --fields id < TEXT"), 0,
                {QStringLiteral("format"), QStringLiteral("fields")}, {}, &Tool::create),
        command(tool, QStringLiteral("append"), QStringLiteral("ID < TEXT"), 1, {}, {}, &Tool::append),
        command(tool, QStringLiteral("restore"), QStringLiteral("ID"), 1, {}, {}, &Tool::restore),
        command(tool, QStringLiteral("app"), QStringLiteral("get-selection --format json --fields id,title"),
                1, {QStringLiteral("format"), QStringLiteral("fields")}, {}, &Tool::app),
    };
    CommandContext context{home, out, err};
    const int status = runCommand(program, about, commands, arguments, context);
    // floodAfter() writes to the descriptor directly, so the command's buffered answer has to go
    // out first to stand ahead of the flood.
    out.flush();
    floodAfter(faults, arguments);
    if (faults.has(QStringLiteral("hang-after"), arguments)) {
        // The work is done and written; only the answer never comes, as the hang's.
        out.flush();
        QThread::sleep(300);
    }
    return status;
}

} // namespace quillby
