#pragma once

#include "app/KeptWindow.h"
#include "app/MenuBarIcon.h"
#include "app/Relocation.h"
#include "app/SetupModel.h"
#include "bear/Saver.h"
#include "platform/LoginItem.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillby {

class HistoryLock;
class InstanceServer;

// What the program starts with; the defaults are the real ones, tests give their own.
struct AppSetup {
    std::function<BearAccess()> check = [] { return checkBearAccess(); };
    std::function<Seconds()> clock = currentTime;
    // Whether a tray shows the icon; without one a window always shows at launch.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    QStringList arguments = QCoreApplication::arguments();
    Relocation relocation;
    // The bundle (or program) path whose program opens at login.
    std::function<QString()> bundlePath = mainBundle;
    std::function<void(const QString& program)> registerAtLogin = writeAutostartEntry;
    // Quits with this status; a later start that handed over to a running one quits with 0, one that could
    // not with 1.
    std::function<void(int status)> exit = [](int status) { QCoreApplication::exit(status); };
    SaverSetup saver;
    // What the cloud model reaches the world through; made once, when the main-window keeper is.
    std::function<CloudModel::Parts()> cloud = CloudModel::Parts::standard;
};

// Builds the long-lived objects and starts everything in order once launching has finished: the tray icon
// with the main-window keeper, saving, the first window, open at login, the reaction to changes of Bear
// access and the hourly reminder. Owns the setup window. Main thread; everything it hands out holds it
// weakly.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static inline const QString foundWasSeenKey = QStringLiteral("foundWasSeen");
    static inline const QString opensAtLoginFromKey = QStringLiteral("opensAtLoginFrom");
    static constexpr double reminderSeconds = 86'400;
    static constexpr int reminderTimerMilliseconds = 3'600'000;

    explicit AppDelegate(AppSetup setup, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch decision: nothing under a test runner, a move to the current bundle name, or start.
    void applicationDidFinishLaunching();
    // The start sequence; once per launch.
    void start();
    void reopen();
    void checkReminder(bool atLaunch);
    void registerOpenAtLogin();
    void handleAccessChange();
    void showHowItWorks();
    bool wasLaunchedAtLogin() const;
    // Shows the setup window in front; made on first use.
    const std::function<void()>& showSetup();

    SetupModel& model() { return model_; }
    const std::shared_ptr<Saver>& saver() const { return saver_; }
    MenuBarIcon* menuBar() const { return menuBar_.get(); }
    KeptWindow* window() const { return window_; }
    const QTimer& reminder() const { return reminder_; }

private:
    void showSetupWindow();
    void windowWillClose();
    // One program per history: the first start takes the history's lock and listens for later starts;
    // a later one, whatever its runtime or data folder, hands over to it, or stops when it cannot.
    enum class Launch { run, handedOver, stop };
    Launch takeTheHistory();
    Launch handOffToHolder(const QByteArray& message);
    void bringShownWindowForward();

    AppSetup setup;
    SetupModel model_;
    std::shared_ptr<Saver> saver_;
    QPointer<KeptWindow> window_;
    std::unique_ptr<MenuBarIcon> menuBar_;
    QTimer reminder_;
    std::function<void()> showSetup_;
    std::shared_ptr<HistoryLock> historyLock;
    std::unique_ptr<InstanceServer> instances;
};

} // namespace quillby
