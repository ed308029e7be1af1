#pragma once

#include "CommandLine.h"

namespace quillby {

// The simulated Bear's own commands, which seed and change a library from a shell.
std::vector<Command> simCommands();
// The commands that set and list a note's tag rows.
std::vector<Command> tagCommands();

// bear-sim's command line: an optional "--home DIR" (else $HOME), then one of simCommands() or tagCommands().
int runBearSim(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The program as it was started: Bear's command-line tool or Bear's application when its executable is
// "bearcli" or "Bear" inside an installed bundle (the home is then the one the bundle is installed in),
// else bear-sim. `arguments` starts with the program's own path; `self` is its path without symbolic
// links resolved.
int runAsInvoked(const QString& self, const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace quillby
