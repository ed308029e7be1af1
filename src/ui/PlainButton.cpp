#include "ui/PlainButton.h"

#include "ui/ViewLook.h"

#include <QPainter>
#include <QPainterPath>

namespace quillby {

namespace {

// Around the text of an outlined button: left and right, above and below.
constexpr int outlineHorizontal = 10;
constexpr int outlineVertical = 3;
constexpr double outlineRadius = 5;

} // namespace

PlainButton::PlainButton(const QString& text, const QFont& font, PaletteColour colour, bool outlined,
                         QWidget* parent)
    : QAbstractButton(parent), colour(colour), outlined(outlined) {
    setText(text);
    setFont(font);
    setAccessibleName(text);
    // A click leaves the keyboard focus where it was, as with the page's other plain buttons.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlainButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize textSize(metrics.horizontalAdvance(text()), metrics.height());
    return outlined ? textSize + QSize(2 * outlineHorizontal, 2 * outlineVertical) : textSize;
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QColor shade = colour.current();
    if (outlined) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius, outlineRadius);
        painter.setPen(QPen(shade, 1));
        painter.drawPath(outline);
    }
    painter.setFont(font());
    painter.setPen(shade);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()));
}

} // namespace quillby
