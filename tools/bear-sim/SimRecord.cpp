/*
 * Appends each run to a file as one line of JSON and reads such lines back, with the input in
 * Base64 so that arbitrary bytes survive as text. The flood functions share one loop that writes
 * straight to a file descriptor, past the QTextStream the tool prints through, so text buffered
 * there has to be flushed first if it is to come out ahead of the flood.
 */
#include "SimRecord.h"

#include "BearSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace quillby {

void recordRun(const SimFaults& faults, const RecordedRun& run) {
    // Asked without a command line, so recording does not depend on the subcommand.
    const auto path = faults.find(QStringLiteral("record"));
    if (!path)
        return;
    const QJsonObject line{
        {QStringLiteral("program"), run.program},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(run.arguments)},
        {QStringLiteral("input"), QString::fromLatin1(run.input.toBase64())},
    };
    QFile file(*path);
    // Compact JSON escapes line breaks inside strings, so the one added here is the line's only
    // one and recordedRuns() can split on it.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        throw BearSimError(QStringLiteral("Could not write ") + *path);
}

std::vector<RecordedRun> recordedRuns(const QString& file) {
    QFile input(file);
    std::vector<RecordedRun> runs;
    if (!input.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& line : input.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // The piece after the last line break is empty and parses to an empty object, as does a
        // line that is not a JSON object.
        if (object.isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue& argument : object.value(QStringLiteral("arguments")).toArray())
            arguments << argument.toString();
        runs.push_back({object.value(QStringLiteral("program")).toString(), arguments,
                        QByteArray::fromBase64(object.value(QStringLiteral("input")).toString().toLatin1())});
    }
    return runs;
}

namespace {

// Until the reader goes (the write fails with EPIPE, which by default ends the tool) or five minutes pass.
void floodWithoutEnd(int fd) {
    const QByteArray chunk(64 * 1024, 'x');
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 300'000 && ::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
    }
}

} // namespace

bool flood(const SimFaults& faults, const QStringList& arguments) {
    // Standard output wins when both switches match.
    int fd = -1;
    if (faults.has(QStringLiteral("flood"), arguments))
        fd = STDOUT_FILENO;
    else if (faults.has(QStringLiteral("flood-errors"), arguments))
        fd = STDERR_FILENO;
    else
        return false;
    floodWithoutEnd(fd);
    return true;
}

void floodAfter(const SimFaults& faults, const QStringList& arguments) {
    if (faults.has(QStringLiteral("flood-after"), arguments))
        floodWithoutEnd(STDOUT_FILENO);
}

} // namespace quillby
