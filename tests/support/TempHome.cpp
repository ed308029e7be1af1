/*
 * Swaps the home variables for paths in a fresh temporary folder and restores them on destruction,
 * before the folder itself goes.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace quillby::test {

namespace {
// Reading an unset variable gives the same empty bytes as an empty one, so the flag tells the two
// apart.
void restore(const char* name, const QByteArray& value, bool wasSet) {
    if (wasSet)
        qputenv(name, value);
    else
        qunsetenv(name);
}
} // namespace

// The old values are read in the initializers, before the body overwrites them.
TempHome::TempHome()
    : oldHome(qgetenv("HOME")), oldDataHome(qgetenv("XDG_DATA_HOME")),
      oldConfigHome(qgetenv("XDG_CONFIG_HOME")), hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    EXPECT_TRUE(dir.isValid());
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
}

TempHome::~TempHome() {
    qputenv("HOME", oldHome);
    restore("XDG_DATA_HOME", oldDataHome, hadDataHome);
    restore("XDG_CONFIG_HOME", oldConfigHome, hadConfigHome);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace quillby::test
