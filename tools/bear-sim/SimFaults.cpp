/*
 * Reads, stores and matches the switches that make the simulated Bear misbehave. load() parses the
 * environment's switches first and the control file's after them, and find() answers the first
 * match, so the environment wins when both name the same fault. write() changes only the file;
 * switches from the environment stay in force after a clear.
 */
#include "SimFaults.h"

#include "BearSim.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillby {

namespace {

void addAll(SimFaults& faults, const QStringList& texts) {
    for (const QString& text : texts) {
        if (!text.trimmed().isEmpty())
            faults.switches.push_back(SimFaults::parse(text));
    }
}

} // namespace

QString SimFaults::controlFile(const QString& home) {
    return joinPath(home, QStringLiteral(".bear-sim/faults"));
}

FaultSwitch SimFaults::parse(const QString& text) {
    // The first "=" is split off before the colon is looked for, so a value may hold both
    // characters: "reply:cat=a:b=c" gives the name "reply", the scope "cat" and the value "a:b=c".
    // The value is not trimmed.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString head = (equals < 0 ? text : text.left(equals)).trimmed();
    FaultSwitch fault;
    fault.value = equals < 0 ? QString() : text.mid(equals + 1);
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    fault.name = colon < 0 ? head : head.left(colon);
    if (colon >= 0)
        fault.scope = head.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fault;
}

SimFaults SimFaults::load(const QString& home) {
    SimFaults faults;
    addAll(faults, qEnvironmentVariable(variable).split(QLatin1Char(';')));
    QFile file(controlFile(home));
    if (file.open(QIODevice::ReadOnly))
        addAll(faults, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
    return faults;
}

void SimFaults::write(const QString& home, const QStringList& switches) {
    const QString path = controlFile(home);
    if (switches.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = (switches.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw BearSimError(QStringLiteral("Could not write ") + path);
}

std::optional<QString> SimFaults::find(const QString& name, const QStringList& arguments) const {
    for (const FaultSwitch& fault : switches) {
        // An empty scope equals the empty leading part and so matches any command line; a scope
        // longer than the command line never matches.
        if (fault.name == name && arguments.mid(0, fault.scope.size()) == fault.scope)
            return fault.value;
    }
    return std::nullopt;
}

} // namespace quillby
