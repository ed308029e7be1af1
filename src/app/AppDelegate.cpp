#include "app/AppDelegate.h"

#include "app/KeptWindow.h"
#include "app/SetupView.h"
#include "app/SingleInstance.h"
#include "app/Updates.h"
#include "platform/ChildProcess.h"
#include "platform/Failure.h"
#include "platform/LoginItem.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "store/HistoryLock.h"

#include <QAction>
#include <QSettings>
#include <QVBoxLayout>

namespace quillby {

namespace {
const QString atLoginArgument = QStringLiteral("--at-login");

// A key that was never set counts as false.
bool flag(const QString& key) {
    return boolDefault(key).value_or(false);
}
} // namespace

AppDelegate::AppDelegate(AppSetup given, QObject* parent)
    : QObject(parent), setup(std::move(given)), model_(setup.check),
      saver_(Saver::make(SaverSetup{setup.saver})) {
    // A child that hangs (Bear's tool during a restore) would outlive the program, and the queue waiting
    // for it would hold the quit back: every child still running is ended, by its pid.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [] { stopRunningChildren(); });
}

AppDelegate::~AppDelegate() {
    // The setup window's view refers to the model and the saver.
    delete window_;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath"))
        return;
    // The callback may run after this object is gone, hence the weak pointer. When relocation
    // takes over, starting is left to that callback, so start() is not also called here.
    QPointer<AppDelegate> self(this);
    if (relocateIfNeeded(setup.relocation, [self] {
            if (self)
                self->start();
        }))
        return;
    start();
}

AppDelegate::Launch AppDelegate::takeTheHistory() {
    const QString& folder = saver_->historyFolder;
    const QByteArray message = wasLaunchedAtLogin() ? QByteArray() : QByteArray("reopen\n");
    try {
        historyLock = HistoryLock::take(folder);
        if (!historyLock)
            return handOffToHolder(message);
    } catch (const std::exception& error) {
        // The history cannot be made here, which saving reports; the socket alone finds a program that
        // runs in the same runtime folder.
        logCouldNot(QStringLiteral("lock its history: ") + describe(error));
    }
    QString path;
    try {
        path = instanceSocketPath(folder);
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("find the folder for its socket: ") + describe(error));
        return Launch::run;
    }
    if (!historyLock && handOff(path, message))
        return Launch::handedOver;
    QPointer<AppDelegate> self(this);
    instances = std::make_unique<InstanceServer>(path, [self] {
        if (self)
            self->reopen();
    });
    if (!instances->listen() || !historyLock)
        return Launch::run;
    try {
        historyLock->leaveWord(path);
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("tell later starts where it listens: ") + describe(error));
    }
    return Launch::run;
}

AppDelegate::Launch AppDelegate::handOffToHolder(const QByteArray& message) {
    // A holder that has not yet left its word is still starting, or cannot listen: either way this start
    // has no place beside it.
    const std::optional<QString> socket = HistoryLock::holderWord(saver_->historyFolder);
    if (socket && handOff(*socket, message))
        return Launch::handedOver;
    logCouldNot(QStringLiteral("start: another Quillby keeps the history in ") + saver_->historyFolder +
                QStringLiteral(" and does not answer."));
    return Launch::stop;
}

void AppDelegate::start() {
    // Here only, so that a bundle relaunched under its new name does not hand over to the old instance.
    switch (takeTheHistory()) {
    case Launch::run:
        break;
    case Launch::handedOver:
        setup.exit(0);
        return;
    case Launch::stop:
        setup.exit(1);
        return;
    }
    // Linux knows no activation policy: shown windows are all there is, so no window watchers are needed.
    QPointer<AppDelegate> self(this);
    const bool tray = setup.trayAvailable();
    menuBar_ = std::make_unique<MenuBarIcon>(
        model_, saver_, showSetup(),
        [self] {
            if (self)
                self->reopen();
        },
        nullptr, setup.cloud);
    saver_->start();
    CloudModel& cloud = menuBar_->windows().app().cloud();
    cloud.startRepeating();
    // Updates come with the package manager, so no controller; an install waits for a sync run to end.
    Updates::shared().syncRunning = [cloud = QPointer<CloudModel>(&cloud)] {
        return cloud && cloud->running();
    };
    Updates::shared().activate = [self] {
        if (self)
            self->bringShownWindowForward();
    };
    checkReminder(true);
    const bool setupShown = window_ && window_->isVisible();
    // Without a tray a window is the only way in, login or not.
    if (!setupShown && (!wasLaunchedAtLogin() || !tray))
        reopen();
    registerOpenAtLogin();
    connect(&model_, &SetupModel::accessChanged, this, &AppDelegate::handleAccessChange);
    reminder_.setInterval(reminderTimerMilliseconds);
    connect(&reminder_, &QTimer::timeout, this, [this] { checkReminder(false); });
    reminder_.start();
}

// The main window comes before the setup window, and a hidden window stays hidden.
void AppDelegate::bringShownWindowForward() {
    if (menuBar_ && menuBar_->windows().window() && menuBar_->windows().window()->isVisible())
        menuBar_->windows().window()->bringForward();
    else if (window_ && window_->isVisible())
        window_->bringForward();
}

const std::function<void()>& AppDelegate::showSetup() {
    if (!showSetup_) {
        QPointer<AppDelegate> self(this);
        showSetup_ = [self] {
            if (self)
                self->showSetupWindow();
        };
    }
    return showSetup_;
}

void AppDelegate::showSetupWindow() {
    if (!window_) {
        window_ = new KeptWindow;
        window_->setWindowTitle(QStringLiteral("Quillby"));
        window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        QPointer<AppDelegate> self(this);
        layout->addWidget(new SetupView(model_, *saver_, [self] {
            if (self)
                self->showHowItWorks();
        }));
        if (menuBar_)
            window_->addAction(&menuBar_->quitKey());
        connect(window_, &KeptWindow::closing, this, &AppDelegate::windowWillClose);
        window_->adjustSize();
        window_->placeFirstTime();
    }
    window_->bringForward();
}

// Closing the window without access leaves the flag unset, so the found screen is still shown once
// access is there.
void AppDelegate::windowWillClose() {
    if (model_.access().isReady())
        setBoolDefault(foundWasSeenKey, true);
}

// The main window is tried only when both flags are set; if it does not open, the setup window is
// shown instead.
void AppDelegate::reopen() {
    if (flag(SetupModel::hasReadBearKey) && flag(foundWasSeenKey) && menuBar_ &&
        menuBar_->windows().open(std::nullopt))
        return;
    showSetup()();
}

void AppDelegate::showHowItWorks() {
    setBoolDefault(foundWasSeenKey, true);
    if (window_)
        window_->hide();
    // The setup window has just closed: when the main window cannot open, it comes back rather than leave
    // nothing on the screen.
    if (!menuBar_ || !menuBar_->windows().open(AppPlace::howItWorks))
        showSetup()();
}

// With access, the setup window shows until the found screen was seen. Someone who never gave
// permission is asked at launch only, not by the timer. In the remaining cases a reminder comes at
// most once in 86,400 seconds: after one at 10:00, the check at 9:00 the next day (82,800 seconds)
// stays quiet and the one at 10:00 shows it.
void AppDelegate::checkReminder(bool atLaunch) {
    const BearAccess& access = model_.access();
    if (access.isReady()) {
        // Forgetting the date lets the next loss of access be reported at once instead of waiting
        // out the day.
        removeDefault(SetupModel::lastReminderKey);
        if (!flag(foundWasSeenKey))
            showSetup()();
        return;
    }
    if (access.kind == BearAccess::Kind::noPermission && !flag(SetupModel::hasReadBearKey)) {
        if (atLaunch)
            showSetup()();
        return;
    }
    const Seconds now = setup.clock();
    const std::optional<Seconds> last = model_.lastReminder();
    // A reminder dated after now (the clock was set back) would otherwise silence every reminder until then.
    if (last && *last <= now && now - *last < reminderSeconds)
        return;
    setDateDefault(SetupModel::lastReminderKey, now);
    showSetup()();
}

// Does nothing until Bear can be read, and registers again when the bundle's path differs from the
// stored one, as after a move. The path is stored only after success, so a failed attempt is
// repeated at the next call.
void AppDelegate::registerOpenAtLogin() {
    const QString bundle = setup.bundlePath();
    if (!model_.access().isReady())
        return;
    if (userDefaults()->value(opensAtLoginFromKey).toString() == bundle)
        return;
    try {
        setup.registerAtLogin(bundleProgram(bundle));
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("set itself to open at login: ") + describe(error));
        return;
    }
    userDefaults()->setValue(opensAtLoginFromKey, bundle);
}

// The saver is told first, so it can react to the new access before a window appears. Passing
// false keeps a missing first permission from opening the setup window here.
void AppDelegate::handleAccessChange() {
    saver_->poke();
    registerOpenAtLogin();
    checkReminder(false);
}

bool AppDelegate::wasLaunchedAtLogin() const {
    return setup.arguments.contains(atLoginArgument);
}

} // namespace quillby
