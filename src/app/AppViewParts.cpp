/*
 * Draws the main window's small widgets by hand. Each one measures itself from its font or text
 * and reads its colours from the palette while painting, so a repaint is enough to follow a change
 * of colours. The setters store the new state first and then ask for a repaint; the two that
 * change a text also announce a new size to the layout. Clicks, focus and the Space key come from
 * QAbstractButton.
 */
#include "app/AppViewParts.h"

#include "ui/AccessibleParts.h"
#include "ui/Symbols.h"
#include "ui/ViewLook.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillby {

namespace {

constexpr int placeHorizontal = 10;
constexpr int placeVertical = 6;
constexpr double placeRadius = 6;
constexpr double chevronSize = 11;
constexpr int chevronSpacing = 4;

QFont backFont() {
    return viewFont(FontWeight::regular, 13);
}

} // namespace

PlaceButton::PlaceButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), regular(viewFont(FontWeight::regular, 14)),
      demiBold(viewFont(FontWeight::demiBold, 14)) {
    // First, before any change makes the platform describe the button as it would a check box.
    hearAsSelectableButton(*this);
    setText(title);
    setAccessibleName(title);
    // The check stands for the selection. As nextCheckState does nothing, a click sends its
    // signals without moving the check, and the mark changes when setSelected is called.
    setCheckable(true);
    setFont(regular);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Sets check and font together because paintEvent reads both: the check picks the fill, the
// widget's font the weight of the title.
void PlaceButton::setSelected(bool selected) {
    setChecked(selected);
    setFont(selected ? demiBold : regular);
    update();
}

// Measured in demi-bold even while the title is regular, so selecting a place never changes the
// size asked for. A title 80 wide and 17 high gives 80 + 2 * 10 = 100 by 17 + 2 * 6 = 29.
QSize PlaceButton::sizeHint() const {
    const QFontMetrics metrics(demiBold);
    return QSize(metrics.horizontalAdvance(text()) + 2 * placeHorizontal,
                 metrics.height() + 2 * placeVertical);
}

void PlaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), placeRadius, placeRadius);
    painter.fillPath(shape, (isChecked() ? Palette::tagFill : Palette::fill).current());
    painter.setFont(font());
    painter.setPen(Palette::text.current());
    // The same side room as in sizeHint: a button 190 wide leaves 170 for the title, and a longer
    // one ends in an ellipsis.
    const QRect label = rect().adjusted(placeHorizontal, 0, -placeHorizontal, 0);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, label.width()));
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()));
}

void PlaceButton::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Goes through click(), so Return sends the same signals as the mouse and obeys the same
        // rule about the check.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(backFont());
    // A click leaves the keyboard focus where it was, as with the page's other plain buttons.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The drawn text is the bare title, while a screen reader hears it with the words in front: "All
// notes" is heard as "Back to All notes". The size policy is fixed, so without updateGeometry a
// longer title would keep the old width.
void BackButton::setTitle(const QString& title) {
    if (title == text())
        return;
    setText(title);
    setAccessibleName(QStringLiteral("Back to ") + title);
    updateGeometry();
    update();
}

QSize BackButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(int(chevronSize) + chevronSpacing + metrics.horizontalAdvance(text()) + 2 * focusRoom,
                 std::max(metrics.height(), int(chevronSize)) + 2 * focusRoom);
}

void BackButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Palette::accent.current();
    // Takes off the margin that sizeHint added on all sides, which keeps the focus ring clear of
    // the chevron and title. In a body 17 high the chevron starts (17 - 11) / 2 = 3 below its top.
    const QRect body = rect().marginsRemoved(QMargins(focusRoom, focusRoom, focusRoom, focusRoom));
    drawSymbol(
        painter, QStringLiteral("chevron.left"),
        QRectF(body.left(), body.top() + (body.height() - chevronSize) / 2.0, chevronSize, chevronSize),
        accent);
    painter.setFont(font());
    painter.setPen(accent);
    painter.drawText(body.adjusted(int(chevronSize) + chevronSpacing, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()));
}

LineText::LineText(const QFont& font, QWidget* parent) : QWidget(parent) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LineText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize LineText::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_), metrics.height());
}

// No minimum width, so a long title cannot force the window wider; paintEvent shortens it instead.
QSize LineText::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void LineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Palette::text.current());
    const QFontMetrics metrics(font());
    // A line break in a title is a space here: the bar has one line.
    QString line = text_;
    // Changes the local copy alone: text() and the accessible name keep the line break.
    line.replace(u'\n', u' ');
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(line, Qt::ElideRight, width()));
}

FilledArea::FilledArea(QWidget* parent, bool sidebar) : QWidget(parent), sidebar(sidebar) {}

void FilledArea::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), (sidebar ? Palette::fill : Palette::background).current());
}

} // namespace quillby
