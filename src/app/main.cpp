#include "app/AppDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillby"));
    // The program lives in the tray; closing its last window does not end it.
    application.setQuitOnLastWindowClosed(false);
    quillby::AppDelegate delegate{quillby::AppSetup{}};
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return application.exec();
}
