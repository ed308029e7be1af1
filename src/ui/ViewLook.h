#pragma once

#include "ui/AppFont.h"
#include "ui/Palette.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace quillby {

// The app's face, not italic: the font of every text of the views.
inline QFont viewFont(FontWeight weight, double size) {
    return appFont(weight, false, size);
}

// Text and background colours for a widget and the children that do not set their own.
void setColours(QWidget& widget, const QColor& text, const QColor& background);

// A hairline of one logical pixel along an edge of a rectangle.
void drawTopLine(QPainter& painter, const QRectF& rect, const QColor& colour);
void drawBottomLine(QPainter& painter, const QRectF& rect, const QColor& colour);

// Room kept round a painted button's own drawing, where its focus ring goes: the ring never lies on the
// button's outline, fill or text.
inline constexpr int focusRoom = 4;

// The keyboard focus of a painted control or row: a rounded outline just inside it, in the accent colour
// unless the control is filled with it.
void drawFocusRing(QPainter& painter, const QRectF& rect);
void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour);

} // namespace quillby
