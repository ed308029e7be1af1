#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillby {

// Our own small symbols ("chevron.down", "chevron.right", "chevron.left" for going back, "magnifyingglass",
// "lock.fill"), drawn in one colour from the SVG files compiled into the program.
QPixmap symbol(const QString& name, double size, const QColor& colour, double devicePixelRatio);

// Draws a symbol centred in a rectangle, as large as its smaller side.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

} // namespace quillby
