#include "app/Updates.h"

#include <QPointer>
#include <QTimer>

namespace quillby {

Updates& Updates::shared() {
    static Updates* const one = new Updates;
    return *one;
}

bool Updates::installOnQuit(std::function<void()> block) {
    installWhenCloudIdle(std::move(block));
    return true;
}

void Updates::installWhenCloudIdle(std::function<void()> block) {
    if (!syncRunning || !syncRunning()) {
        block();
        return;
    }
    // Waits for as long as sync runs follow one another; the block goes with this object.
    QTimer::singleShot(int(idleCheckSeconds * 1000), this, [this, block = std::move(block)]() mutable {
        installWhenCloudIdle(std::move(block));
    });
}

void Updates::checkForUpdates() {
    if (activate)
        activate();
    if (controller)
        controller->checkForUpdates();
    else
        showNoUpdaterWindow();
}

void Updates::showNoUpdaterWindow() {
    if (!noUpdater) {
        noUpdater = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillby"),
                                    QStringLiteral("No update to look for here"), QMessageBox::Ok);
        noUpdater->setInformativeText(noUpdaterText);
        // Closing only hides it, for the next check.
        noUpdater->setModal(false);
        connect(this, &QObject::destroyed, noUpdater, &QObject::deleteLater);
    }
    noUpdater->show();
    noUpdater->raise();
    noUpdater->activateWindow();
}

} // namespace quillby
