// A helper for the test of the running program on a real X display:
//   desktop-helper tray       exits 0 once a tray is there to hold icons
//   desktop-helper grab FILE  saves the whole screen as a PNG
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 2 && arguments[1] == "tray")
        return QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1;
    if (arguments.size() == 3 && arguments[1] == "grab")
        return QGuiApplication::primaryScreen()->grabWindow(0).save(arguments[2], "PNG") ? 0 : 1;
    return 2;
}
