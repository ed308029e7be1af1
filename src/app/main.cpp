/*
 * Starts the program: the application object comes first because Qt's event loop relies on it, and
 * the delegate, made later, is destroyed before it.
 */
#include "app/AppDelegate.h"
#include "platform/Failure.h"
#include "platform/SystemLog.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillby"));
    // The program lives in the tray; closing its last window does not end it.
    application.setQuitOnLastWindowClosed(false);
    try {
        quillby::quitOnTerminationSignals([] { QCoreApplication::quit(); });
    } catch (const std::exception& error) {
        // The failure is logged and start-up goes on.
        quillby::logCouldNot(QStringLiteral("listen for the signal to quit: ") + quillby::describe(error));
    }
    quillby::AppDelegate delegate{quillby::AppSetup{}};
    // A zero timer fires once exec runs the event loop, so launching happens inside it.
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return application.exec();
}
