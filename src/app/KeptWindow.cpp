/*
 * Carries a window's frame from one showing to the next: a hide by the program saves it, as does
 * destruction while visible, and placeFirstTime reads it back. An empty frame name turns both
 * saving and reading off.
 */
#include "app/KeptWindow.h"

#include "platform/UserDefaults.h"
#include "ui/AccessibleParts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace quillby {

KeptWindow::KeptWindow(QString frameName, QWidget* parent)
    : QWidget(parent, Qt::Window), frameName(frameName) {
    hearAsWindow(*this);
}

KeptWindow::~KeptWindow() {
    // Quitting with the window open keeps its frame too.
    if (isVisible())
        saveFrame();
}

void KeptWindow::saveFrame() {
    if (!frameName.isEmpty())
        userDefaults()->setValue(frameName, saveGeometry());
}

void KeptWindow::bringForward() {
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void KeptWindow::placeFirstTime() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (frameName.isEmpty())
        return;
    const QByteArray saved = userDefaults()->value(frameName).toByteArray();
    if (!saved.isEmpty())
        restoreGeometry(saved);
}

void KeptWindow::closeEvent(QCloseEvent* event) {
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

void KeptWindow::hideEvent(QHideEvent* event) {
    // A spontaneous hide comes from the window system, as when minimizing, and leaves the saved
    // frame alone.
    if (!event->spontaneous())
        saveFrame();
    QWidget::hideEvent(event);
}

} // namespace quillby
