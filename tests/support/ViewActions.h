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
#include <cstdlib>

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

// Whether the widget's keyboard focus shows as clearly as a ring round it: the pixels the focus changes
// markedly form a band about two pixels wide round the part that has it, and it leaves the widget's own
// drawing (anything not of the colour its corner shows) mostly as it was, so the ring does not merge into an
// outline or cross a fill or a text. The widget's window must be active.
inline bool focusRingIsClear(QWidget& widget) {
    widget.clearFocus();
    settle();
    const QImage without = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget.setFocus(Qt::TabFocusReason);
    settle();
    const QImage with = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!widget.hasFocus() || with.size() != without.size())
        return false;
    const auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    // The colour round the control's own drawing, as its corner shows it.
    const QRgb ground = without.pixel(0, 0);
    QRect changed;
    qsizetype marked = 0;
    qsizetype touched = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const int change = distance(with.pixel(x, y), without.pixel(x, y));
            if (change >= 120) {
                ++marked;
                changed |= QRect(x, y, 1, 1);
            }
            if (change >= 40 && distance(without.pixel(x, y), ground) > 48)
                ++touched;
        }
    }
    const int halfRound = changed.width() + changed.height();
    return marked > 0 && marked >= 3 * halfRound && touched <= halfRound;
}

// The buttons under `root` that Tab reaches whose focus is not as clear as a ring round them.
inline QStringList focusRingUnclear(QWidget& root) {
    QStringList unclear;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->inherits("QAbstractButton") && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisible() && widget->isEnabled() && !focusRingIsClear(*widget))
            unclear << widget->metaObject()->className() + QStringLiteral(" ") + widget->accessibleName();
    }
    return unclear;
}

} // namespace quillby::test
