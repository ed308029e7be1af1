#pragma once

#include "CommandLine.h"

namespace quillby {

// The simulated Bear's own commands, which seed and change a library from a shell.
std::vector<Command> simCommands();

// bear-sim's command line: an optional "--home DIR" (else $HOME), then one of simCommands().
int runBearSim(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace quillby
