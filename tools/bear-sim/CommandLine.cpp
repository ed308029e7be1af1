/*
 * Picks a command by name, sorts its words and options, and turns the outcome into an exit status.
 * runCommand answers help requests and unknown names itself; otherwise parse fills an Arguments
 * from the command's own declarations before the command's run function sees anything. UsageError
 * can come from parse or, once the command is running, from Arguments::number, and both end in the
 * usage line and status 2.
 */
#include "CommandLine.h"

#include <algorithm>

namespace quillby {

namespace {

bool isHelp(const QString& word) {
    return word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help");
}

QString usageLine(const QString& program, const Command& command) {
    return program + QLatin1Char(' ') + command.name +
           (command.usage.isEmpty() ? QString() : QLatin1Char(' ') + command.usage);
}

// Breaks a text into lines of at most `width` characters after the indent.
QString wrapped(const QString& text, int indent, int width) {
    QString result;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 counts the space before the word. With a width of 10, "alpha beta" fits exactly (5
        // + 1 + 4) and a following "gamma" starts a new line. A word longer than the width is not
        // cut but gets a line to itself.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            result += QString(indent, QLatin1Char(' ')) + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return result + QString(indent, QLatin1Char(' ')) + line + QLatin1Char('\n');
}

void printHelp(const QString& program, const QString& about, const std::vector<Command>& commands,
               QTextStream& out) {
    out << about << "\n\nCommands:\n";
    for (const Command& command : commands)
        out << "  " << usageLine(program, command) << "\n" << wrapped(command.summary, 6, 94);
    out.flush();
}

Arguments parse(const Command& command, const QStringList& given) {
    Arguments arguments;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString& word = given[i];
        // After a bare "--" even words with leading dashes are plain, so a note text may start
        // with them. A single dash, as in "-5", is a plain word anywhere.
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            arguments.words.append(word);
        } else if (word == QLatin1String("--")) {
            optionsEnded = true;
        } else if (const QString name = word.mid(2); command.flagOptions.contains(name)) {
            arguments.flags.insert(name);
        } else if (command.valueOptions.contains(name)) {
            // The next word is the value whatever it looks like, even another "--name". A repeated
            // option keeps its last value.
            if (++i == given.size())
                throw UsageError(word + QStringLiteral(" needs a value."));
            arguments.options[name] = given[i];
        } else {
            throw UsageError(QStringLiteral("Unknown option ") + word + QLatin1Char('.'));
        }
    }
    if (arguments.words.size() < command.minimumWords || arguments.words.size() > command.maximumWords)
        throw UsageError(QStringLiteral("Wrong number of arguments."));
    return arguments;
}

} // namespace

QString Arguments::option(const QString& name, const QString& fallback) const {
    const auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

double Arguments::number(const QString& name, double fallback) const {
    const auto found = options.find(name);
    if (found == options.end())
        return fallback;
    bool ok = false;
    // The whole text must convert, so "12x" is refused rather than read as 12.
    const double value = found->second.toDouble(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--") + name + QStringLiteral(" needs a number."));
    return value;
}

int runCommand(const QString& program, const QString& about, const std::vector<Command>& commands,
               const QStringList& arguments, CommandContext& context) {
    if (arguments.isEmpty() || isHelp(arguments.front())) {
        // Asking for help succeeds on the normal output; giving no arguments is a misuse, so the
        // same text goes to the error stream with status 2.
        printHelp(program, about, commands, arguments.isEmpty() ? context.err : context.out);
        return arguments.isEmpty() ? 2 : 0;
    }
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command& c) { return c.name == arguments.front(); });
    if (command == commands.end()) {
        context.err << program << ": unknown command " << arguments.front() << ". See " << program
                    << " --help.\n";
        context.err.flush();
        return 2;
    }
    const QStringList rest = arguments.mid(1);
    // Only the first word is checked, and before parsing, so a plain argument "help" in that place
    // needs "--" ahead of it.
    if (!rest.isEmpty() && isHelp(rest.front())) {
        context.out << "Usage: " << usageLine(program, *command) << "\n" << command->summary << "\n";
        context.out.flush();
        return 0;
    }
    try {
        // parse runs inside the try so that its errors are answered below. UsageError is itself a
        // Failure, so its handler has to stand first, or misuse would end in status 1 without the
        // usage line.
        const int status = command->run(parse(*command, rest), context);
        context.out.flush();
        return status;
    } catch (const UsageError& error) {
        context.err << program << ": " << error.message << "\nUsage: " << usageLine(program, *command)
                    << "\n";
    } catch (const Failure& failure) {
        // What the command printed before failing goes out ahead of the error message.
        context.out.flush();
        context.err << program << ": " << failure.description() << "\n";
        context.err.flush();
        return 1;
    }
    context.err.flush();
    return 2;
}

} // namespace quillby
