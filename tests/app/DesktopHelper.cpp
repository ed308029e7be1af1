// A helper for the test of the running program on a real X display:
//   desktop-helper tray            exits 0 once a tray is there to hold icons
//   desktop-helper grab FILE       saves the whole screen as a PNG
//   desktop-helper quit-key        presses Ctrl+Q in the mapped window named "Quillby"
//   desktop-helper stands-out WINDOW
//                                  exits 0 when that window shows enough pixels that differ clearly from the
//                                  colour at its corner, that is when what it draws can be seen on its panel
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The first mapped top-level window whose name is `name`.
Window mappedWindowNamed(Display* display, const char* name) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) && title) {
            if (qstrcmp(title, name) == 0)
                found = children[i];
        }
        if (title)
            XFree(title);
    }
    if (children)
        XFree(children);
    return found;
}

// A key event as the X server would send it; Qt takes the modifiers from the event's state.
void sendKey(Display* display, Window window, int type, unsigned int keycode, unsigned int state) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = keycode;
    event.xkey.state = state;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

int pressQuitKey() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Window window = mappedWindowNamed(display, "Quillby");
    if (!window) {
        XCloseDisplay(display);
        return 1;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const unsigned int q = XKeysymToKeycode(display, XK_q);
    sendKey(display, window, KeyPress, q, ControlMask);
    sendKey(display, window, KeyRelease, q, ControlMask);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

// At least a tenth of the pixels differ from the corner's colour by a third of the full range in some
// channel: a drawing that merges with its panel does not.
int standsOut(WId window) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return 2;
    const QColor panel = image.pixelColor(0, 0);
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int difference =
                qMax(qAbs(pixel.red() - panel.red()),
                     qMax(qAbs(pixel.green() - panel.green()), qAbs(pixel.blue() - panel.blue())));
            if (difference >= 85)
                ++clear;
        }
    return clear * 10 >= image.width() * image.height() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 2 && arguments[1] == "tray")
        return QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1;
    if (arguments.size() == 3 && arguments[1] == "grab")
        return QGuiApplication::primaryScreen()->grabWindow(0).save(arguments[2], "PNG") ? 0 : 1;
    if (arguments.size() == 2 && arguments[1] == "quit-key")
        return pressQuitKey();
    if (arguments.size() == 3 && arguments[1] == "stands-out")
        return standsOut(WId(arguments[2].toULongLong(nullptr, 0)));
    return 2;
}
