/*
 * Provides buttons that draw the app's own focus ring instead of relying on the platform's. The
 * plain and push buttons reserve a margin of focusRoom on each side in their size hints and keep
 * their bodies inside it when painting, so the two must change together. The ring is drawn last,
 * around the whole widget, and only while it has the focus.
 */
#include "ui/PlainButton.h"

#include "ui/ViewLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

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
    const QSize room(2 * focusRoom, 2 * focusRoom);
    // Text of 50 by 16 with an outline asks for 70 by 22, plus the room for the ring.
    return (outlined ? textSize + QSize(2 * outlineHorizontal, 2 * outlineVertical) : textSize) + room;
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so outline and text fade alike.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QColor shade = colour.current();
    const QRect body = rect().marginsRemoved(QMargins(focusRoom, focusRoom, focusRoom, focusRoom));
    if (outlined) {
        QPainterPath outline;
        // Half a pixel inwards, the one-pixel pen runs along pixel centres and its outer edge
        // stays within the body.
        outline.addRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius, outlineRadius);
        painter.setPen(QPen(shade, 1));
        painter.drawPath(outline);
    }
    painter.setFont(font());
    painter.setPen(shade);
    painter.drawText(body, Qt::AlignCenter, text());
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()));
}

void RingCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusRing(painter, QRectF(rect()));
    }
}

QSize RingPushButton::sizeHint() const {
    // The extra room makes up for the margins paintEvent takes away, so the platform's button
    // still gets the size it asked for.
    return QPushButton::sizeHint() + QSize(2 * focusRoom, 2 * focusRoom);
}

void RingPushButton::paintEvent(QPaintEvent*) {
    // The platform's button, inside the room its ring takes.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect().marginsRemoved(QMargins(focusRoom, focusRoom, focusRoom, focusRoom));
    // The style is told there is no focus so that it adds no mark of its own beside the ring.
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()), palette().color(QPalette::Highlight));
}

} // namespace quillby
