#pragma once

// What a person does with a window in a widget test: mouse and keys, showing a window, and the system's
// light or dark appearance. For tests on the gui test main.

#include "ui/Palette.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace quillby::test {

// Runs what the main queue holds: the views' redraws, the restore jobs' returns.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A system palette of one appearance, every role set as a desktop in that appearance sets it.
inline QPalette systemPalette(Appearance appearance, const QPalette& light) {
    if (appearance == Appearance::light) {
        QPalette palette = light;
        palette.setColor(QPalette::Window, QColor("#F0F0F0"));
        return palette;
    }
    const QColor window("#202020");
    const QColor text("#E8E8E8");
    const QColor dimmed("#7A7A7A");
    QPalette palette(text, QColor("#3A3A3A"), QColor("#505050"), QColor("#151515"), QColor("#2A2A2A"), text,
                     QColor("#FFFFFF"), QColor("#181818"), window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::AlternateBase, QColor("#262626"));
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Highlight, QColor("#2F65CA"));
    palette.setColor(QPalette::HighlightedText, QColor("#FFFFFF"));
    palette.setColor(QPalette::Link, QColor("#6EA8FF"));
    palette.setColor(QPalette::ToolTipBase, QColor("#303030"));
    palette.setColor(QPalette::ToolTipText, text);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

// Sets the application's appearance for a while and puts the old palette back.
class Appearing {
public:
    explicit Appearing(Appearance appearance) : saved(QApplication::palette()) {
        QApplication::setPalette(systemPalette(appearance, saved));
    }
    ~Appearing() { QApplication::setPalette(saved); }
    Appearing(const Appearing&) = delete;
    Appearing& operator=(const Appearing&) = delete;

private:
    QPalette saved;
};

inline void click(QWidget& widget, const QPoint& position) {
    const QPointF local(position);
    const QPointF global(widget.mapToGlobal(position));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

inline void press(QWidget& widget, int key, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &down);
    QApplication::sendEvent(&widget, &up);
}

inline void type(QWidget& widget, const QString& text) {
    for (const QChar c : text)
        press(widget, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : Qt::Key_Space, QString(c));
}

// Shows a top-level widget at a size and makes it the active window, so that it can hold the focus.
inline void showActive(QWidget& widget, const QSize& size) {
    widget.resize(size);
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.activateWindow();
    settle();
}

// Whether a person sees where the keyboard focus is: the widget looks otherwise with the focus than without.
// The widget's window must be active.
inline bool focusShows(QWidget& widget) {
    widget.clearFocus();
    settle();
    const QImage without = widget.grab().toImage();
    widget.setFocus(Qt::TabFocusReason);
    settle();
    const bool focused = widget.hasFocus();
    const QImage with = widget.grab().toImage();
    return focused && with != without;
}

// The names of the widgets under `root` that Tab reaches and that do not show their focus.
inline QStringList focusUnseen(QWidget& root) {
    QStringList unseen;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
            !focusShows(*widget))
            unseen << widget->metaObject()->className() + QStringLiteral(" ") + widget->accessibleName();
    }
    return unseen;
}

} // namespace quillby::test
