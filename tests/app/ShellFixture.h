#pragma once

#include "BearSim.h"
#include "SimApp.h"
#include "bear/Saver.h"
#include "platform/UserDefaults.h"
#include "store/SQLiteConnection.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quillby::test {

// The settings file's place is fixed at its first use in a process: each home starts with none stored.
inline void clearDefaults() {
    userDefaults()->clear();
}

// A temporary home with a simulated Bear installed, its own runtime folder for sockets, and the system log
// collected.
struct ShellFixture : testing::Test {
    TempHome home;
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    LogCapture log;
    BearSim sim{home.path()};

    ShellFixture() {
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        installBearApp(home.path(), QStringLiteral(BEAR_SIM_PROGRAM));
        clearDefaults();
    }
    ~ShellFixture() override {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QString historyFolder() const { return home.file(".local/share/com.quorvath.quillkit"); }

    // A history that cannot open: a file where its folder belongs.
    void breakHistory() { writeFile(historyFolder(), "not a folder"); }

    // A history of a newer schema than this program knows.
    void newerHistory() {
        QDir().mkpath(historyFolder());
        SQLiteConnection::open(historyFolder() + "/history.sqlite", false)->run("PRAGMA user_version = 9999");
    }

    QStringList logLines() const { return log.lines(); }
};

// Runs the main event loop until the condition holds or thirty seconds have passed (a sanitizer build on
// a busy machine is slow).
inline bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace quillby::test
