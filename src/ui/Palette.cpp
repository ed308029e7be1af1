#include "ui/Palette.h"

#include <QEvent>
#include <QGuiApplication>

namespace quillby {

Appearance appearanceOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

Appearance currentAppearance() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Appearance::light;
    return appearanceOf(QGuiApplication::palette());
}

AppearanceWatcher& AppearanceWatcher::shared() {
    // Kept for the life of the process, like the application it watches.
    static AppearanceWatcher* const watcher = new AppearanceWatcher;
    return *watcher;
}

AppearanceWatcher::AppearanceWatcher() : seen(currentAppearance()) {
    // An application-wide filter, as the palette change is sent to the application object itself.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool AppearanceWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const Appearance now = currentAppearance();
        if (now != seen) {
            seen = now;
            Q_EMIT appearanceChanged(now);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillby
