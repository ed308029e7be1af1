#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace quillby {

// An update framework's controller. Updates come with the package manager on Linux, so the program makes
// none; the interface keeps the menu's command and install on quit ready for a platform that has one.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    // The user's own check, with the framework's windows.
    virtual void checkForUpdates() = 0;
};

// Stands between the program and its update framework: holds an install on quit back while a cloud sync
// runs, and carries out "Check for Updates…". Main thread; the window it shows lives as long as it does.
class Updates : public QObject {
    Q_OBJECT

public:
    static Updates& shared();

    // None until start-up makes one; Linux never does.
    std::unique_ptr<UpdaterController> controller;
    // Whether a cloud sync run is under way; empty while no cloud model exists.
    std::function<bool()> syncRunning;
    // Brings the program forward.
    std::function<void()> activate;
    // How long an install waits before it looks at the sync again.
    double idleCheckSeconds = 5.0;

    // The framework's install on quit: the block runs once no sync is under way. Answers true, for the
    // block is ours to run now.
    bool installOnQuit(std::function<void()> block);
    void installWhenCloudIdle(std::function<void()> block);

    // Asks the controller; with none, says in a small window where updates come from.
    void checkForUpdates();

    static inline const QString noUpdaterText = QStringLiteral(
        "Quillby's updates come with your system's package manager. Update it there, with your "
        "other programs.");
    // The window that says so; none until first shown, then kept.
    QMessageBox* noUpdaterWindow() const { return noUpdater; }

private:
    void showNoUpdaterWindow();

    QPointer<QMessageBox> noUpdater;
};

} // namespace quillby
