#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace quillby {

// Bear's command-line tool, "bearcli", as far as its callers rely on it, working on the simulated library
// under `home`: the subcommands cat, overwrite, attachments list|add, show, create, append, restore and
// app get-selection, JSON answers with --format json, refusals as a JSON "error" object on standard output
// (with --format json) or as "Error: …" on standard error, with exit status 1. Note texts and attachment
// files come on standard input. Honours the fault switches of SimFaults.
int runBearTool(const QString& home, const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace quillby
