#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace quillby {

// A command line that does not fit the command; answered with the usage and exit status 2.
class UsageError : public Failure {
public:
    explicit UsageError(QString message) : message(std::move(message)) {}
    QString description() const override { return message; }
    QString message;
};

struct CommandContext {
    // The home folder the simulated Mac lives in.
    QString home;
    QTextStream& out;
    QTextStream& err;
};

// A command's arguments after its name: the plain words in order and the "--name value" and "--flag" options.
struct Arguments {
    QStringList words;
    std::map<QString, QString> options;
    std::set<QString> flags;

    QString option(const QString& name, const QString& fallback = {}) const;
    double number(const QString& name, double fallback) const;
    bool flag(const QString& name) const { return flags.contains(name); }
};

struct Command {
    QString name;
    // The argument part of the usage line, such as "ID TEXT".
    QString usage;
    QString summary;
    qsizetype minimumWords = 0;
    qsizetype maximumWords = 0;
    // Options that take a value, and options that stand alone.
    QStringList valueOptions;
    QStringList flagOptions;
    std::function<int(const Arguments&, CommandContext&)> run;
};

// Runs the command named by the first argument with the rest. "--help" prints `about` and every command's
// usage. Answers the exit status: the command's, 1 for a failure, 2 for a command line that does not fit.
int runCommand(const QString& program, const QString& about, const std::vector<Command>& commands,
               const QStringList& arguments, CommandContext& context);

} // namespace quillby
