#pragma once

#include "BearSim.h"

#include <QString>
#include <QTextStream>

// The demo's AI at its cloud service: now and then it changes one of the notes that sync, as an AI that reads
// them through the service's connector would.

namespace quillby::demo {

// Adds one AI change (an add, a replace or a new note, signed with a writer's name) through the cloud-sim
// program, for an account of the service running with `state` that is signed in, subscribed and holds notes
// of the library, and has no change waiting; says on `out` what it added. Does nothing when there is no such
// account. Throws BearSimError when the service refuses the change.
void addAIChange(BearSim& sim, const QString& state, const QString& cloudSim, QTextStream& out);

} // namespace quillby::demo
