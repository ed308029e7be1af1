/*
 * Checks how a program bundle under an earlier name is renamed to Quillby.app and opened again.
 * Most tests build a small bundle in a temporary home and run the whole step with some of its
 * parts, such as the move, the opening or the quitting, replaced by closures. The step answers at
 * once whether the bundle moved; how the relaunch went arrives later through the event loop, so
 * the tests wait for it. A good relaunch ends in one quit, a failed one in one start from the new
 * place.
 */
#include "app/Relocation.h"

#include "platform/Failure.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using test::LogCapture;
using test::TempHome;
using test::waitFor;
using test::writeFile;

// A bundle folder as a package lays it out.
QString makeBundle(const QString& path) {
    // Info.plist is what makes the folder count as a bundle; the last test leaves it out and gets
    // the program's own path back.
    writeFile(path + "/Contents/Info.plist", "<plist/>");
    writeFile(path + "/Contents/MacOS/quillby", "");
    return path;
}

TEST(Relocation, OnlyTheTwoEarlierNamesMoveAndNeverOntoAnything) {
    TempHome home;
    // Two places where the new name is already taken, once by a folder and once by a file. The
    // bundles under a/ are never created: the answer comes from the path and from what stands at
    // the target.
    QDir().mkpath(home.file("folder/Quillby.app"));
    writeFile(home.file("file/Quillby.app"), "");
    const struct {
        QString bundle;
        std::optional<QString> target;
    } cases[] = {
        {home.file("a/Tollwick.app"), home.file("a/Quillby.app")},
        {home.file("a/Quillkit.app"), home.file("a/Quillby.app")},
        {home.file("a/Quillby.app"), std::nullopt},
        {home.file("a/quillkit.app"), std::nullopt},
        {home.file("a/Tollwick 2.app"), std::nullopt},
        {"/private/var/folders/x/AppTranslocation/1234/d/Tollwick.app", std::nullopt},
        {home.file("folder/Quillkit.app"), std::nullopt},
        {home.file("file/Quillkit.app"), std::nullopt},
        {"/usr/bin/quillby", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relocationTarget(c.bundle), c.target) << c.bundle.toStdString();
}

// Counts starts and quits. The closure holds a pointer to this object, so it must outlive each
// Relocation it hands out; quitting only counts, as a real quit would end the test program.
struct Launch {
    int starts = 0;
    int quits = 0;
    Relocation relocation(const QString& bundle) {
        Relocation r;
        r.bundle = bundle;
        r.quit = [this] { ++quits; };
        return r;
    }
};

TEST(Relocation, AMoveThatFailsLogsAndStartsUnderTheOldName) {
    TempHome home;
    Launch run;
    LogCapture log;
    Relocation relocation = run.relocation(makeBundle(home.file("Apps/Tollwick.app")));
    // Running as root, file modes stop no rename: the failure is injected.
    relocation.move = [](const QString& from, const QString& to) {
        // The real move runs on a path that does not exist, so the failure and its reason are real
        // ones while the bundle stays untouched.
        moveWithoutReplacing(from + "-missing", to);
    };
    relocation.open = [](const QString&, const QStringList&, RelaunchDone) { FAIL() << "nothing to open"; };
    // False means that nothing moved; the two tests below get true, because there the bundle did
    // move, even when the relaunch fails.
    EXPECT_FALSE(relocateIfNeeded(relocation, [&] { ++run.starts; }));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Quillby could not rename Tollwick.app to Quillby.app: "))
        << log.lines()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file("Apps/Tollwick.app")));
}

TEST(Relocation, AFailedRelaunchStartsOnceFromTheMovedBundle) {
    TempHome home;
    Launch run;
    LogCapture log;
    Relocation relocation = run.relocation(makeBundle(home.file("Apps/Quillkit.app")));
    QString opened;
    relocation.open = [&](const QString& target, const QStringList&, RelaunchDone done) {
        opened = target;
        // Answers with an error before open has even returned. The start must still wait for a
        // later turn, which the count of 0 after the call checks.
        done(QStringLiteral("No such program."));
    };
    QString startedFrom;
    EXPECT_TRUE(relocateIfNeeded(relocation, [&] {
        ++run.starts;
        // Worked out at the moment of the start, and only a path with its Info.plist in place
        // gives the bundle, so this shows that the move was complete by then.
        startedFrom = bundleOf(home.file("Apps/Quillby.app/Contents/MacOS/quillby"));
    }));
    EXPECT_EQ(run.starts, 0) << "the answer comes on a later turn of the main queue";
    ASSERT_TRUE(waitFor([&] { return run.starts == 1; })) << "starts: " << run.starts;
    EXPECT_EQ(opened, home.file("Apps/Quillby.app"));
    EXPECT_EQ(startedFrom, home.file("Apps/Quillby.app"));
    EXPECT_FALSE(QFileInfo::exists(home.file("Apps/Quillkit.app")));
    EXPECT_EQ(log.lines(),
              QStringList{"Quillby could not open itself again as Quillby.app: No such program."});
    EXPECT_EQ(run.quits, 0);
}

TEST(Relocation, ASuccessfulRelaunchStartsNothingAndQuits) {
    TempHome home;
    Launch run;
    LogCapture log;
    Relocation relocation = run.relocation(makeBundle(home.file("Apps/Tollwick.app")));
    // A login start stays one in the relaunched program.
    relocation.arguments = {"--at-login", "two words"};
    // The real relaunch, of a program that writes down its arguments and ends at once.
    const QString seen = home.file("arguments");
    // Replaces the empty program before the move, so the script travels with the bundle and runs
    // from its new place. It prints one argument to a line, which shows that "two words" arrives
    // as one argument.
    writeFile(home.file("Apps/Tollwick.app/Contents/MacOS/quillby"),
              ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + "'\n").toUtf8());
    // Without the owner's right to execute, the script could not be started and the relaunch would
    // fail.
    QFile::setPermissions(home.file("Apps/Tollwick.app/Contents/MacOS/quillby"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(relocateIfNeeded(relocation, [&] { ++run.starts; }));
    ASSERT_TRUE(waitFor([&] { return run.quits == 1; })) << "quits: " << run.quits;
    EXPECT_EQ(run.starts, 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file("Apps/Quillby.app/Contents/MacOS/quillby")));
    // The shell creates the file before printf fills it, and the script may still be running after
    // the quit. Waiting for the content, with a missing file read as empty, covers both.
    const auto arguments = [&] { return QFileInfo::exists(seen) ? test::readFile(seen) : QByteArray(); };
    EXPECT_TRUE(waitFor([&] { return arguments() == "--at-login\ntwo words\n"; }))
        << arguments().toStdString();
}

TEST(Relocation, TheMoveNeverReplacesAnEmptyFolder) {
    TempHome home;
    makeBundle(home.file("Apps/Tollwick.app"));
    // A plain POSIX rename replaces an empty folder without an error, so this is the case that
    // needs a move of its own.
    QDir().mkpath(home.file("Apps/Quillby.app"));
    EXPECT_THROW(moveWithoutReplacing(home.file("Apps/Tollwick.app"), home.file("Apps/Quillby.app")),
                 Failure);
    // After the refusal the old bundle is still whole and can go on being used.
    EXPECT_TRUE(QFileInfo::exists(home.file("Apps/Tollwick.app/Contents/Info.plist")));
}

TEST(Relocation, TheBundleIsTheFolderThatHoldsTheProgramElseTheProgram) {
    TempHome home;
    makeBundle(home.file("Apps/Quillby.app"));
    EXPECT_EQ(bundleOf(home.file("Apps/Quillby.app/Contents/MacOS/quillby")), home.file("Apps/Quillby.app"));
    // The same layout and an .app name, but no Info.plist: the name alone does not make a bundle.
    writeFile(home.file("Loose.app/Contents/MacOS/quillby"), "");
    EXPECT_EQ(bundleOf(home.file("Loose.app/Contents/MacOS/quillby")),
              home.file("Loose.app/Contents/MacOS/quillby"));
    EXPECT_EQ(bundleOf("/usr/bin/quillby"), "/usr/bin/quillby");
}

} // namespace
} // namespace quillby
