/*
 * Applies a pair of colours to a widget's palette and paints the edge lines and focus rings of the
 * views.
 */
#include "ui/ViewLook.h"

#include <QPainter>
#include <QWidget>

namespace quillby {

void setColours(QWidget& widget, const QColor& text, const QColor& background) {
    QPalette colours = widget.palette();
    // All three groups are set, or an inactive or disabled widget would keep its former colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            colours.setColor(group, role, text);
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            colours.setColor(group, role, background);
    }
    widget.setPalette(colours);
}

void drawTopLine(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), colour);
}

void drawBottomLine(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // For a top of 10 and a height of 20 the line fills 29 to 30, inside the rectangle.
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), colour);
}

void drawFocusRing(QPainter& painter, const QRectF& rect) {
    drawFocusRing(painter, rect, Palette::accent.current());
}

void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A caller may be painting at reduced opacity; the ring stays full, and restore gives the
    // caller its state back.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 2));
    // Half the pen lies on either side of the path, so the ring covers 0.5 to 2.5 from the edge,
    // within focusRoom.
    painter.drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    painter.restore();
}

} // namespace quillby
