#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quillby::test {

// A temporary home folder for one test: $HOME, $XDG_DATA_HOME and $XDG_CONFIG_HOME point into it until it
// goes.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir.path(); }
    QString file(const QString& relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
    QByteArray oldHome;
    QByteArray oldDataHome;
    QByteArray oldConfigHome;
    bool hadDataHome;
    bool hadConfigHome;
};

// Writes bytes to a file, creating its folders; fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace quillby::test
