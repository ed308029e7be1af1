#pragma once

#include "BearSim.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantMap>
#include <optional>

namespace quillby {

// Bear's application as installed on a Mac, under a simulated home: ~/Applications/Bear.app, whose main
// executable and command-line tool are both this program, telling by their names what to be.

inline const QString openNoteKey = QStringLiteral("SFGCCurrentNoteIdentifier");
inline const QString appExecutableName = QStringLiteral("Bear");
inline const QString toolExecutableName = QStringLiteral("bearcli");

QString simAppBundle(const QString& home);
// The simulated home of an executable inside the bundle: the folder that holds "Applications".
QString homeOfBundleExecutable(const QString& executable);

enum class PlistFormat { xml, binary };

// A property list of one dictionary whose values are strings, booleans, whole numbers or reals.
void writePlist(const QString& path, const QVariantMap& values, PlistFormat format);

// Lays out Bear.app: Contents/Info.plist with Bear's bundle identifier, and Contents/MacOS/Bear and
// bearcli, each a hard link to `program` (a copy where no link can be made), so that a process started from
// them runs from inside the bundle.
void installBearApp(const QString& home, const QString& program, PlistFormat infoFormat = PlistFormat::xml);

// Bear's preferences file, naming the note open in Bear (none: without the key), beside settings of other
// kinds as Bear keeps them.
void writeOpenNote(const QString& home, const std::optional<QString>& noteID,
                   PlistFormat format = PlistFormat::binary);

// Imports a text bundle as Bear does: a new locked note under a new id from the encrypted note of its
// "info.json", else a new note of its "text.md". Answers the new note's id.
QString importTextBundle(BearSim& sim, const QString& bundle);

// Bear's application: imports each file it is given; given none, it runs, as Bear does, until it is ended
// or its bundle is removed. Honours the import fault switches.
int runBearApp(const QString& home, const QStringList& files, QTextStream& err);

} // namespace quillby
