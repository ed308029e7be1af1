#pragma once

#include <QString>
#include <QStringList>

namespace quillby {

// The program's own bundle, and the file and process calls that moving and restarting it needs. Any thread.

// The bundle "<Name>.app" that holds `executable` as "Contents/MacOS/quillby" beside "Contents/Info.plist";
// else the executable's own path (a package install, which is never moved).
QString bundleOf(const QString& executable);

// bundleOf the running program's executable.
QString mainBundle();

// The running program's executable inside a bundle path that mainBundle answered.
QString bundleProgram(const QString& bundle);

// Whether anything, even a dangling link, is at the path.
bool pathExists(const QString& path);

// Renames within one volume without ever replacing what is at `to`, an empty folder included. Throws
// PlatformError (EEXIST when something is there).
void moveWithoutReplacing(const QString& from, const QString& to);

// Starts a program detached, without a shell. Throws PlatformError when it cannot be started.
void startProgram(const QString& program, const QStringList& arguments);

} // namespace quillby
