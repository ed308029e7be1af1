/*
 * Runs AppDelegate in a temporary home and checks which window a start opens, what it stores, and
 * when it gives way to a program already running. The Launch fixture keeps the faked surroundings
 * as plain fields, which setup() hands over mainly as closures, so a test can change access or
 * time after the launch. A test stores its defaults, launches, acts through the delegate and reads
 * the visible window with shows(). Tests that launch repeatedly reset the delegate before the next
 * turn.
 */
#include "app/AppDelegate.h"

#include "CloudSim.h"
#include "CloudTesting.h"
#include "ShellFixture.h"
#include "app/SetupView.h"
#include "app/SingleInstance.h"
#include "app/Updates.h"
#include "platform/ChildProcess.h"
#include "platform/FileLock.h"
#include "platform/LoginItem.h"
#include "platform/PlatformError.h"
#include "store/HistoryLock.h"
#include "support/CloudModelFakes.h"
#include "support/SaverTestPeer.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace quillby {
namespace {

using test::eventually;

// Untouched, the fields describe a manual start with a tray and ready access, and no stored flags,
// which makes it a first run.
struct Launch : test::ShellFixture {
    BearAccess access = BearAccess::ready(1);
    Seconds now = 1'700'000'000;
    bool tray = true;
    QStringList arguments{"quillby"};
    QString bundle = home.file("Applications/Quillby.app");
    QStringList registered;
    bool refuseRegistration = false;
    std::optional<int> exitStatus;
    std::unique_ptr<AppDelegate> delegate;
    std::function<CloudModel::Parts()> cloudParts = test::offlineCloudParts;

    // A pass still running when the delegate goes keeps its Saver until it ends: it ends before this home
    // goes, or it would fail on the removed files and log into a later test's lines.
    ~Launch() override {
        if (!delegate)
            return;
        // Held weakly, so that the fixture does not itself keep alive the Saver whose end it waits
        // for.
        const std::weak_ptr<Saver> saver = delegate->saver();
        delegate.reset();
        EXPECT_TRUE(eventually([&] { return saver.expired(); }));
    }

    // The closures read the fields when called, but arguments and relocation.bundle are copied
    // here: a test has to change those two before it calls setup() or launch().
    AppSetup setup() {
        AppSetup s;
        s.check = [this] { return access; };
        s.clock = [this] { return now; };
        s.trayAvailable = [this] { return tray; };
        s.arguments = arguments;
        s.relocation.bundle = bundle;
        s.bundlePath = [this] { return bundle; };
        s.registerAtLogin = [this](const QString& program) {
            // With the flag set the real writer runs. It fails only if the autostart folder is
            // blocked, and its exception then skips the recording below, so registered lists
            // successes alone.
            if (refuseRegistration)
                writeAutostartEntry(program);
            registered << program;
        };
        // The status is recorded and the test process lives on, so tests also check that no menu
        // bar was made after it.
        s.exit = [this](int status) { exitStatus = status; };
        s.cloud = [this] { return cloudParts(); };
        return s;
    }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(setup());
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Stored straight into the defaults, so call this before launch() if the first window is to
    // depend on it.
    void flags(bool hasReadBear, bool foundWasSeen) {
        setBoolDefault(SetupModel::hasReadBearKey, hasReadBear);
        setBoolDefault(AppDelegate::foundWasSeenKey, foundWasSeen);
    }
    // Setting the field alone tells the model nothing; recheck makes it ask the check closure now,
    // without waiting for its timer.
    void change(BearAccess next) {
        access = std::move(next);
        delegate->model().recheck();
    }

    bool setupShows() const { return delegate->window() && delegate->window()->isVisible(); }
    // The menu bar is null after a start that gave way or ran under a test runner, so each step is
    // tested before the next.
    bool mainShows() const {
        return delegate->menuBar() && delegate->menuBar()->windows().window() &&
               delegate->menuBar()->windows().window()->isVisible();
    }
    // "setup", "main", or "" for nothing but the icon.
    QString shows() const { return setupShows() ? "setup" : mainShows() ? "main" : ""; }
    // Hides and does not close: closing the setup window while access is ready stores that the
    // found page was seen, which would change what later checks show.
    void hideAll() {
        if (delegate->window())
            delegate->window()->hide();
        if (mainShows())
            delegate->menuBar()->windows().window()->hide();
    }
};

TEST_F(Launch, TheFirstWindowByTrayLaunchAndHistory) {
    for (const bool withTray : {true, false})
        for (const bool atLogin : {false, true})
            for (const bool historyOpens : {true, false}) {
                // Each combination has its own home, runtime folder and empty defaults, so nothing
                // an earlier turn stored or left there decides this one.
                test::TempHome fresh;
                qputenv("XDG_RUNTIME_DIR", fresh.path().toUtf8());
                test::clearDefaults();
                // A plain file where a folder is needed keeps the history from opening.
                if (!historyOpens)
                    test::writeFile(fresh.file(".local/share/com.quorvath.quillkit"), "x");
                flags(true, true);
                tray = withTray;
                arguments = atLogin ? QStringList{"quillby", "--at-login"} : QStringList{"quillby"};
                launch();
                // Only a login start with a tray stays silent, as the icon is there to click. At
                // login without a tray a window is due: the main one if the history opens, else
                // the setup window.
                const bool windowDue = !atLogin || !withTray;
                const QString expected = !windowDue ? "" : historyOpens ? "main" : "setup";
                EXPECT_EQ(shows(), expected)
                    << "tray " << withTray << ", login " << atLogin << ", history " << historyOpens;
                // The delegate goes before fresh does, since its files lie in that home.
                delegate.reset();
            }
}

TEST_F(Launch, AHistoryThatCannotBeWrittenShowsThatSavingHasStoppedAndOpeningNeverHidesIt) {
    flags(true, true);
    launch();
    ASSERT_EQ(shows(), "main");
    delegate->menuBar()->windows().window()->hide();
    // Broken after a good start: the saving state still says every change is kept. Broken on the Saver's
    // queue, between two of its passes, so that no pass makes the folder again in the meantime.
    delegate->saver()->queue.sync([&] {
        QDir(historyFolder()).removeRecursively();
        breakHistory();
    });
    // Without a view this answers welcome, which is not the page awaited, so the polling below
    // goes on and no null pointer is followed.
    const auto page = [&] {
        const SetupView* view = delegate->window()->findChild<SetupView*>();
        return view ? view->page().kind : SetupPageKind::welcome;
    };
    // Both ways of opening are tried, each from hidden windows, so that a window left by the first
    // cannot pass for the second's.
    for (const auto& press : std::vector<std::function<void()>>{[&] { delegate->reopen(); },
                                                                [&] { delegate->showHowItWorks(); }}) {
        hideAll();
        press();
        EXPECT_EQ(shows(), "setup");
        // The window has to be there at once, while the page may follow later, so only the page is
        // polled.
        EXPECT_TRUE(eventually([&] { return page() == SetupPageKind::savingStopped; }));
        EXPECT_EQ(delegate->saver()->state().stop->kind, SavingStop::Kind::historyUnwritable);
    }
}

TEST_F(Launch, QuittingEndsTheChildrenTheProgramStillWaitsFor) {
    launch();
    // A child that hangs, as Bear's tool may during a restore, on a thread of its own.
    ChildEnd end;
    std::thread waiting([&] {
        // Left alone, the child would end normally after five seconds, before its limit of ten. An
        // end by signal therefore comes from the quitting.
        end = runChild({"/bin/sleep", {"5"}, ChildInput::nothing(), std::chrono::seconds(10)});
    });
    // Quitting before the child is listed would leave nothing to end, and the test would prove
    // nothing.
    ASSERT_TRUE(eventually([] { return !runningChildren().empty(); }));
    const pid_t child = runningChildren().front();
    // A quit before exec() has no effect; the zero timer fires once the loop runs.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The other thread writes end, so it is read only after the join.
    waiting.join();
    EXPECT_EQ(end.kind, ChildEnd::Kind::signalled);
    // Signal 0 sends nothing and only asks whether the process exists. A child that had ended but
    // was not waited for would still count, so this also shows that it was collected.
    EXPECT_NE(::kill(child, 0), 0);
}

TEST_F(Launch, TheFirstWindowByAccessAndReminder) {
    // remindedAgo is in seconds before now: no value stores no reminder, a negative one puts it in
    // the future. With a reminder 60 seconds old, a manual start still opens the main window while
    // a login start shows nothing; at 86'400 seconds the problem is due again and the setup window
    // comes.
    const struct {
        const char* name;
        BearAccess access;
        bool hasReadBear, foundWasSeen, atLogin;
        std::optional<Seconds> remindedAgo;
        QString shows;
    } cases[] = {
        {"ready, found not seen", BearAccess::ready(1), true, false, true, std::nullopt, "setup"},
        {"never read, no permission", BearAccess::noPermission(), false, false, true, std::nullopt, "setup"},
        {"never read, no permission, manual", BearAccess::noPermission(), false, false, false, 10, "setup"},
        {"problem reminded lately, manual", BearAccess::bearMissing(), true, true, false, 60, "main"},
        {"problem reminded lately, login", BearAccess::bearMissing(), true, true, true, 60, ""},
        {"problem not reminded for a day", BearAccess::unreadable("I/O"), true, true, true, 86'400, "setup"},
        {"problem, reminder in the future", BearAccess::noNotesYet(), true, true, true, -3'600, "setup"},
    };
    for (const auto& c : cases) {
        test::TempHome fresh;
        qputenv("XDG_RUNTIME_DIR", fresh.path().toUtf8());
        test::clearDefaults();
        access = c.access;
        flags(c.hasReadBear, c.foundWasSeen);
        // An age of -3'600 is stored as 1'700'003'600, an hour ahead of the clock.
        if (c.remindedAgo)
            setDateDefault(SetupModel::lastReminderKey, now - *c.remindedAgo);
        arguments = c.atLogin ? QStringList{"quillby", "--at-login"} : QStringList{"quillby"};
        launch();
        EXPECT_EQ(shows(), c.shows) << c.name;
        delegate.reset();
    }
}

TEST_F(Launch, RemindersOfAStandingProblemComeOnceADay) {
    flags(true, true);
    access = BearAccess::bearMissing();
    arguments << "--at-login";
    launch();
    ASSERT_EQ(shows(), "setup");
    // The window opened by the launch counts as a reminder, so the day runs from here.
    EXPECT_EQ(delegate->model().lastReminder(), now);
    // The edges of the day: one second short of it is too early, exactly 86'400 seconds is due. A
    // time one second in the future is due as well, so a clock set back cannot silence the
    // reminders.
    const struct {
        Seconds remindedAgo;
        bool reminds;
    } cases[] = {{86'399, false}, {86'400, true}, {-1, true}, {0, false}};
    for (const auto& c : cases) {
        hideAll();
        setDateDefault(SetupModel::lastReminderKey, now - c.remindedAgo);
        delegate->checkReminder(false);
        EXPECT_EQ(setupShows(), c.reminds) << c.remindedAgo;
        // A reminder that shows moves the stored time to now. One held back leaves it alone, or
        // hourly checks would push the next reminder off for ever.
        EXPECT_EQ(delegate->model().lastReminder(), c.reminds ? now : now - c.remindedAgo) << c.remindedAgo;
    }
    hideAll();
    removeDefault(SetupModel::lastReminderKey);
    delegate->checkReminder(false);
    EXPECT_TRUE(setupShows()) << "no reminder yet";
    // One hour in milliseconds, while the reminder times are in seconds.
    EXPECT_EQ(delegate->reminder().interval(), 3'600'000);
    EXPECT_TRUE(delegate->reminder().isActive());
}

TEST_F(Launch, LosingAccessRemindsAtOnceAndASecondProblemWaits) {
    flags(true, true);
    arguments << "--at-login";
    launch();
    EXPECT_EQ(shows(), "");
    // The bundle is handed in, but what gets registered is the program inside it.
    EXPECT_EQ(registered, QStringList{bundle + "/Contents/MacOS/quillby"});
    change(BearAccess::noPermission());
    EXPECT_EQ(shows(), "setup");
    hideAll();
    // An hour on, the day since the last reminder is not over, so a problem of another kind stays
    // quiet too.
    now += 3'600;
    change(BearAccess::unreadable("disk I/O error"));
    EXPECT_EQ(shows(), "");
    EXPECT_EQ(registered.size(), 1);
}

// No flags are stored here. The found page stays due until the setup window is closed with access
// ready: closing it earlier stores nothing, and hiding it does not count.
TEST_F(Launch, AFirstRunIsRemindedOfTheFoundPageUntilItClosesWhileReady) {
    access = BearAccess::noPermission();
    launch();
    ASSERT_EQ(shows(), "setup");
    delegate->window()->close();
    EXPECT_EQ(boolDefault(AppDelegate::foundWasSeenKey), std::nullopt) << "closed while not ready";
    delegate->checkReminder(false);
    EXPECT_EQ(shows(), "") << "the hourly check leaves a first run alone";
    change(BearAccess::ready(3));
    EXPECT_EQ(shows(), "setup");
    // Hidden, not closed, so the next check brings the window back.
    hideAll();
    delegate->checkReminder(false);
    EXPECT_EQ(shows(), "setup");
    delegate->window()->close();
    EXPECT_EQ(boolDefault(AppDelegate::foundWasSeenKey), true);
    delegate->checkReminder(false);
    EXPECT_EQ(shows(), "");
}

TEST_F(Launch, OpenAtLoginRegistersOncePerBundlePathAndRetriesAfterAFailure) {
    flags(true, true);
    launch();
    EXPECT_EQ(registered.size(), 1);
    delegate.reset();
    launch();
    EXPECT_EQ(registered.size(), 1) << "the same path again";
    delegate.reset();
    // Another path for the same program: the stored one no longer matches, so it registers again.
    bundle = home.file("Elsewhere/Quillby.app");
    launch();
    EXPECT_EQ(registered.size(), 2);
    // The stored value is the bundle's path, not that of the program inside it.
    EXPECT_EQ(userDefaults()->value(AppDelegate::opensAtLoginFromKey).toString(), bundle);
    delegate.reset();

    // An autostart folder that cannot be made: one line, nothing stored, tried again on the next change.
    bundle = home.file("Third/Quillby.app");
    // From here on the real writer runs, and the plain file below stands where it needs a folder.
    refuseRegistration = true;
    test::writeFile(home.file(".config/autostart"), "a file");
    launch();
    EXPECT_EQ(registered.size(), 2);
    // The second path is still stored. Storing the third in spite of the failure would make it
    // look done and prevent another try.
    EXPECT_EQ(userDefaults()->value(AppDelegate::opensAtLoginFromKey).toString(),
              home.file("Elsewhere/Quillby.app"));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith("Quillby could not set itself to open at login: "))
        << logLines()[0].toStdString();
    QFile::remove(home.file(".config/autostart"));
    // With the obstacle gone, a change of access sets off the new try. The flag is still on, so
    // this one writes a real entry, which is then looked for on disk.
    change(BearAccess::ready(2));
    EXPECT_EQ(registered.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(autostartEntryPath()));
    EXPECT_EQ(userDefaults()->value(AppDelegate::opensAtLoginFromKey).toString(), bundle);
}

TEST_F(Launch, UnderATestRunnerNothingStarts) {
    // Set for the launch alone and removed straight after it, so that later tests start normally.
    qputenv("XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration");
    flags(true, true);
    launch();
    qunsetenv("XCTestConfigurationFilePath");
    EXPECT_EQ(delegate->menuBar(), nullptr);
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_TRUE(registered.isEmpty());
    // The model still keeps its timer under a runner; it is the windows, the saver and the
    // registration that stay away.
    EXPECT_TRUE(delegate->model().recheckTimer().isActive());
    // Nothing signals that a thing did not happen, so a saver started by mistake gets 300 ms to
    // show itself.
    QTest::qWait(300);
    EXPECT_EQ(delegate->saver()->state().kind, SavingState::Kind::checking) << "the saver never ran";
    EXPECT_FALSE(QFileInfo::exists(historyFolder()));
    // The System filter includes sockets: none may be left in the home, which is also the runtime
    // folder.
    EXPECT_TRUE(QDir(home.path()).entryList({"com.quorvath.quillkit-*"}, QDir::System).isEmpty());
}

TEST_F(Launch, CloudSyncStartsAfterSavingButNeverUnderATestRunner) {
    for (const bool underRunner : {true, false}) {
        SCOPED_TRACE(underRunner ? "under a test runner" : "launched");
        // The saver's pass state, as its queue has it, when the service sees the first request.
        std::mutex seenLock;
        // Shared with the request callback, as is atFirstRequest, so both are touched under
        // seenLock while the service runs.
        std::shared_ptr<Saver> saver;
        std::optional<SavingState> atFirstRequest;
        sim::CloudSimSetup serviceSetup;
        serviceSetup.requestArrived = [&](const sim::LoggedRequest&) {
            std::lock_guard lock(seenLock);
            // Only the first request counts: by a later one the saver could have caught up and a
            // wrong order would go unseen.
            if (saver && !atFirstRequest)
                atFirstRequest =
                    SaverTestPeer::queue(*saver).sync([&] { return SaverTestPeer::current(*saver); });
        };
        sim::CloudSim service(serviceSetup);
        cloudParts = [&] {
            CloudModel::Parts parts = test::offlineCloudParts();
            parts.base = QUrl(service.base());
            parts.cloud = std::make_shared<CloudClient>(test::quickSetup(service.base()));
            auto passes = std::make_shared<test::FakePasses>();
            // A stored pass makes the model start signed in, so it has a reason to call the
            // service without anyone signing in.
            passes->stored = CloudPass{service.signedIn(QStringLiteral("ada@example.com")),
                                       QStringLiteral("ada@example.com")};
            parts.passes = passes;
            return parts;
        };
        if (underRunner)
            qputenv("XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration");
        flags(true, true);
        // Built without launch(), because the saver has to be in the callback's hands before the
        // start that may send the first request.
        delegate = std::make_unique<AppDelegate>(setup());
        {
            std::lock_guard lock(seenLock);
            saver = delegate->saver();
        }
        delegate->applicationDidFinishLaunching();
        qunsetenv("XCTestConfigurationFilePath");
        const auto asked = [&] {
            for (const sim::LoggedRequest& request : service.log()) {
                if (request.rawPath == QLatin1String("/me"))
                    return true;
            }
            return false;
        };
        if (underRunner) {
            QTest::qWait(300);
            EXPECT_TRUE(service.log().empty());
        } else {
            EXPECT_TRUE(eventually(asked));
            // The sync is over before the state is read and the delegate and service are taken
            // down.
            EXPECT_TRUE(eventually([&] { return !Updates::shared().syncRunning(); }));
            std::lock_guard lock(seenLock);
            ASSERT_TRUE(atFirstRequest);
            // This is the order under test: when the first request arrived, the saver was already
            // saving and no longer checking.
            EXPECT_TRUE(atFirstRequest->is(SavingState::Kind::saving))
                << testing::PrintToString(*atFirstRequest);
        }
        {
            // The test's own reference goes first, or the saver would outlive the delegate reset
            // below.
            std::lock_guard lock(seenLock);
            saver.reset();
        }
        delegate.reset();
        // Either an empty function or one that answers false will do; the first half keeps an
        // empty one from being called.
        EXPECT_FALSE(Updates::shared().syncRunning && Updates::shared().syncRunning()) << "the model is gone";
    }
}

TEST_F(Launch, ASecondStartHandsOverAndTheFirstOpensItsWindow) {
    flags(true, true);
    arguments << "--at-login";
    launch();
    ASSERT_EQ(shows(), "");
    // A second login start only asks whether one runs; the first stays as it is.
    AppDelegate atLogin(setup());
    atLogin.applicationDidFinishLaunching();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(atLogin.menuBar(), nullptr);
    // Time for a message sent by mistake to arrive and open the first start's window.
    QTest::qWait(200);
    EXPECT_EQ(shows(), "");

    // Cleared, so that the status of the login start cannot pass for that of the manual one.
    exitStatus.reset();
    arguments = QStringList{"quillby"};
    AppDelegate manual(setup());
    manual.applicationDidFinishLaunching();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(manual.menuBar(), nullptr);
    // The request reaches the first start through the event loop, so its window is waited for.
    EXPECT_TRUE(eventually([&] { return mainShows(); }));
}

// The runtime folder and the way to the data folder are the later start's own; the history is the same.
TEST_F(Launch, ALaterStartHandsOverWhateverItsRuntimeOrDataFolder) {
    flags(true, true);
    arguments << "--at-login";
    launch();
    ASSERT_EQ(shows(), "");
    arguments = QStringList{"quillby"};
    ASSERT_TRUE(QDir().mkpath(home.file("other-runtime")) && QDir().mkpath(home.file("tmp")));
    ASSERT_TRUE(QFile::link(home.file(".local/share"), home.file("linked-share")));
    const QByteArray data = qgetenv("XDG_DATA_HOME"), temporary = qgetenv("TMPDIR");
    // qgetenv gives an empty value for a variable that is unset as well as for an empty one; this
    // tells them apart when TMPDIR is put back.
    const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
    struct Case {
        const char* why;
        std::function<void()> environment;
    };
    const Case cases[] = {
        {"another runtime folder", [&] { qputenv("XDG_RUNTIME_DIR", home.file("other-runtime").toUtf8()); }},
        {"no runtime folder",
         [&] {
             qunsetenv("XDG_RUNTIME_DIR");
             // The temporary folder is moved into the home as well, so that this start does not
             // use the machine's own.
             qputenv("TMPDIR", home.file("tmp").toUtf8());
         }},
        {"a linked data folder",
         [&] {
             qputenv("XDG_RUNTIME_DIR", home.file("other-runtime").toUtf8());
             qputenv("XDG_DATA_HOME", home.file("linked-share").toUtf8());
         }},
    };
    for (const Case& c : cases) {
        c.environment();
        exitStatus.reset();
        AppDelegate later(setup());
        later.applicationDidFinishLaunching();
        // The environment is put back before anything is checked, so each case changes it from the
        // same starting point.
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", data);
        if (hadTemporary)
            qputenv("TMPDIR", temporary);
        else
            qunsetenv("TMPDIR");
        EXPECT_EQ(exitStatus, 0) << c.why;
        EXPECT_EQ(later.menuBar(), nullptr) << c.why;
        EXPECT_TRUE(eventually([&] { return mainShows(); })) << c.why;
        // The first start runs through all the cases; its window is hidden so that the next case
        // has to open it again.
        hideAll();
    }
}

TEST_F(Launch, ALaterStartStopsWhenTheProgramOfTheHistoryDoesNotAnswer) {
    flags(true, true);
    // Another program holds the history: one that left no word of where it listens, then one whose word
    // leads nowhere.
    QDir().mkpath(historyFolder());
    // The lock is held before the launch, so the start finds the history taken.
    std::optional<FileLock> other = FileLock::tryTake(historyFolder() + "/" + HistoryLock::fileName);
    ASSERT_TRUE(other);
    for (const QByteArray& word : {QByteArray(), QByteArray("/nowhere/socket\n")}) {
        other->write(word);
        exitStatus.reset();
        launch();
        // Status 1 marks a start that failed, against the 0 of one that handed over.
        EXPECT_EQ(exitStatus, 1) << word.toStdString();
        EXPECT_EQ(delegate->menuBar(), nullptr);
        EXPECT_EQ(shows(), "");
        ASSERT_FALSE(logLines().isEmpty());
        EXPECT_EQ(logLines().back(), "Quillby could not start: another Quillby keeps the history in " +
                                         historyFolder() + " and does not answer.");
        delegate.reset();
    }
}

TEST_F(Launch, ShowHowItWorksOpensThatPlaceOrTheSetupWindowAgain) {
    access = BearAccess::ready(1);
    launch();
    ASSERT_EQ(shows(), "setup");
    delegate->showHowItWorks();
    // Going on to that place counts as having seen the found page, so the next start would not
    // show it.
    EXPECT_EQ(boolDefault(AppDelegate::foundWasSeenKey), true);
    EXPECT_EQ(shows(), "main");
    EXPECT_EQ(delegate->menuBar()->windows().app().place(), AppPlace::howItWorks);
    delegate.reset();

    // A history that does not open: the setup window comes back rather than nothing.
    QDir(historyFolder()).removeRecursively();
    breakHistory();
    // The first half stored true; put back to false, it makes this launch show the setup window
    // again.
    setBoolDefault(AppDelegate::foundWasSeenKey, false);
    launch();
    ASSERT_EQ(shows(), "setup");
    delegate->showHowItWorks();
    EXPECT_EQ(shows(), "setup");
    EXPECT_FALSE(mainShows());
}

TEST_F(Launch, ReopenShowsTheMainWindowOnlyForASetUpUser) {
    flags(true, false);
    access = BearAccess::bearMissing();
    // A reminder given just now, together with the login start, keeps the launch silent despite
    // the missing access.
    setDateDefault(SetupModel::lastReminderKey, now);
    arguments << "--at-login";
    launch();
    ASSERT_EQ(shows(), "");
    delegate->reopen();
    EXPECT_EQ(shows(), "setup");
    hideAll();
    // Only this flag changes between the two openings. Access is still missing at the second, so
    // the flag, not the access, decides which window comes.
    setBoolDefault(AppDelegate::foundWasSeenKey, true);
    delegate->reopen();
    EXPECT_EQ(shows(), "main");
}

TEST_F(Launch, CtrlQQuitsFromEitherWindowBeforeTheMenuWasEverOpened) {
    flags(true, true);
    launch();
    int quits = 0;
    // Counts in place of quitting, which would end the test's own process.
    delegate->menuBar()->quit = [&] { ++quits; };
    ASSERT_EQ(shows(), "main");
    // showSetup() returns a function, and the second pair of parentheses calls it. Both windows
    // are then open.
    delegate->showSetup()();
    for (QWidget* window : {static_cast<QWidget*>(delegate->menuBar()->windows().window()),
                            static_cast<QWidget*>(delegate->window())}) {
        const int before = quits;
        // A window's shortcuts answer only while it is active, so each is activated and waited for
        // before the key.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, before + 1) << window->windowTitle().toStdString();
    }
}

} // namespace
} // namespace quillby

namespace quillby {
namespace {

TEST_F(Launch, ABundleUnderAnEarlierNameMovesAndStartsOnlyIfItsRelaunchFails) {
    flags(true, true);
    arguments << "--at-login";
    bundle = home.file("Applications/Tollwick.app");
    test::writeFile(bundle + "/Contents/Info.plist", "<plist/>");
    test::writeFile(bundle + "/Contents/MacOS/quillby", "");

    // A move the system refuses: one line, and the start runs under the old name.
    AppSetup refused = setup();
    // The message given here comes back at the end of the log line, and the start goes on to make
    // its menu bar.
    refused.relocation.move = [](const QString&, const QString&) {
        throw PlatformError::posix(EROFS, "Read-only file system");
    };
    delegate = std::make_unique<AppDelegate>(refused);
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->menuBar(), nullptr);
    EXPECT_EQ(logLines(),
              QStringList{"Quillby could not rename Tollwick.app to Quillby.app: Read-only file system"});
    delegate.reset();

    // A relaunch that succeeds: nothing starts here, and this instance quits.
    int quits = 0;
    // The refused move left the bundle under its old name, so the same path serves again. Here the
    // real move runs and only the relaunch is faked, its empty result meaning no error.
    AppSetup moved = setup();
    moved.relocation.open = [](const QString&, const QStringList&, RelaunchDone done) { done(std::nullopt); };
    moved.relocation.quit = [&] { ++quits; };
    delegate = std::make_unique<AppDelegate>(moved);
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(eventually([&] { return quits == 1; }));
    EXPECT_EQ(delegate->menuBar(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(home.file("Applications/Quillby.app/Contents/Info.plist")));
    // Still the one line from the refused move: a rename that works logs nothing.
    EXPECT_EQ(logLines().size(), 1);
}

} // namespace
} // namespace quillby
