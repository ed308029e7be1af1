#pragma once

#include "SimFaults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace quillby {

// One run of the simulated Bear's programs as a "record=FILE" switch writes it down.
struct RecordedRun {
    // "bearcli" for the tool, "Bear" for the application.
    QString program;
    QStringList arguments;
    // What the run read on standard input.
    QByteArray input;
    bool operator==(const RecordedRun&) const = default;
};

// Appends the run to the file that the "record" switch names, one JSON line; nothing without the switch.
void recordRun(const SimFaults& faults, const RecordedRun& run);

// The runs recorded in a file, oldest first; none when it does not exist.
std::vector<RecordedRun> recordedRuns(const QString& file);

// With a "flood" or "flood-errors" switch for the command line, prints to standard output or standard
// error without end, until its reader goes or five minutes pass, and answers true.
bool flood(const SimFaults& faults, const QStringList& arguments);
// With a "flood-after" switch for the command line, the same on standard output once the work is done.
void floodAfter(const SimFaults& faults, const QStringList& arguments);

} // namespace quillby
