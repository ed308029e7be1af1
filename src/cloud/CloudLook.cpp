/*
 * Draws the buttons and labels of the cloud pages and keeps their colours in step with light and
 * dark appearance. A label's colour is stored on the widget itself as a light and a dark value, so
 * one later walk over the widget tree can pick the right one again without any list of labels. The
 * two label classes paint their own text and also report smaller minimum sizes, so that a layout
 * may shrink them. Measuring and painting use the same metrics and line breaking, and must go on
 * doing so, or text would be cut.
 */
#include "cloud/CloudLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace quillby {

namespace {

// Dynamic properties in which tint leaves the two colours for applyTint; a widget without the
// light one counts as untinted.
const char* const lightProperty = "quillbyLightColour";
const char* const darkProperty = "quillbyDarkColour";

void applyTint(QWidget& widget) {
    const QVariant light = widget.property(lightProperty);
    if (!light.isValid())
        return;
    const PaletteColour colour(light.toUInt(), widget.property(darkProperty).toUInt());
    QPalette colours = widget.palette();
    // All three groups are set, so a disabled or inactive label keeps its colour too.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::WindowText, colour.current());
        colours.setColor(group, QPalette::Text, colour.current());
    }
    widget.setPalette(colours);
}

} // namespace

CloudButton::CloudButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), look(std::move(look)) {
    setText(text);
    setAccessibleName(text);
    // The parameter of the same name has been moved from by now, so the member must be read.
    setFont(this->look.font);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void CloudButton::setLabel(const QString& text) {
    if (text == this->text())
        return;
    // A name of its own, as the Copy button's, stays; otherwise the button is named as it reads.
    if (accessibleName() == this->text())
        setAccessibleName(text);
    setText(text);
    updateGeometry();
    update();
}

double CloudButton::opacity() const {
    return !isEnabled() && look.dimsWhenDisabled ? 0.5 : 1.0;
}

// With a text 60 wide, a font 17 high and the padding of mainLook, the body is 60 + 16 + 16 = 92
// by 17 + 6 + 6 = 29; the focus room is then added on each side.
QSize CloudButton::sizeHint() const {
    const QFontMetrics metrics(look.font);
    const int width = metrics.horizontalAdvance(text()) + look.padding.left() + look.padding.right();
    return QSize(std::max(width, look.minimumWidth) + 2 * focusRoom,
                 metrics.height() + look.padding.top() + look.padding.bottom() + 2 * focusRoom);
}

void CloudButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    // The body leaves out the room that sizeHint added, while the focus ring below gets the whole
    // rectangle.
    const QRect body = rect().marginsRemoved(QMargins(focusRoom, focusRoom, focusRoom, focusRoom));
    if (look.fill) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(body), look.radius, look.radius);
        painter.fillPath(shape, look.fill->current());
    }
    painter.setFont(look.font);
    painter.setPen(look.fill ? QColor(Qt::white) : look.colour.current());
    painter.drawText(body.marginsRemoved(look.padding), int(look.alignment | Qt::AlignVCenter), text());
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()));
}

CloudButton::Look CloudButton::mainLook() {
    return {viewFont(FontWeight::demiBold, 14), Palette::accent, Palette::accent, QMargins(16, 6, 16, 6), 6};
}

CloudButton::Look CloudButton::linkLook() {
    Look link{viewFont(FontWeight::demiBold, 13), Palette::accent, std::nullopt, {}, 0};
    link.dimsWhenDisabled = false;
    return link;
}

CloudButton::Look CloudButton::planLook() {
    return {viewFont(FontWeight::demiBold, 13), Palette::accent, Palette::accent, QMargins(12, 5, 12, 5), 6};
}

CloudButton::Look CloudButton::textLook(PaletteColour colour, FontWeight weight) {
    return {viewFont(weight, 13), colour, std::nullopt, {}, 0};
}

QLabel* cloudLabel(const QString& text, FontWeight weight, double size, PaletteColour colour, bool wraps,
                   QWidget* parent) {
    QLabel* label = wraps ? new WrappingLabel(parent) : new QLabel(parent);
    // Set before the text, so that QLabel does not guess the format and take a text with tags in
    // it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(viewFont(weight, size));
    label->setWordWrap(wraps);
    tint(*label, colour);
    return label;
}

namespace {

// The lines of a text broken to a width, at words where it can and anywhere where it must.
struct WrappedLines {
    QTextLayout layout;
    double height = 0;

    WrappedLines(const QString& text, const QFont& font, double width) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Each line starts where the ones before it end: three lines of 16 lie at 0, 16 and
            // 32, and the height ends at 48.
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
    }
};

} // namespace

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // At least 1, so that margins wider than the label still leave a positive line width.
    const int inside = std::max(1, width - margins.left() - margins.right());
    // Rounded up, since a height of 49.5 cut to 49 would clip the last line.
    return int(std::ceil(WrappedLines(text(), font(), inside).height)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width will do: the text takes more lines.
    const QMargins margins = contentsMargins();
    const int narrow = fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right();
    return QSize(narrow, fontMetrics().height() + margins.top() + margins.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect inside = contentsRect();
    // Breaks the text afresh at the present width, as heightForWidth does. The lines start at the
    // top left, so an alignment set on the label has no effect.
    WrappedLines(text(), font(), inside.width()).layout.draw(&painter, inside.topLeft());
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // Room for about twelve characters is enough, as the text can be elided: at an average width
    // of 7 without margins, a text of 300 asks for 84, and one of 50 still for 50.
    return QSize(
        std::min(whole.width(), fontMetrics().averageCharWidth() * 12 + margins.left() + margins.right()),
        whole.height());
}

void MiddleElidedLabel::paintEvent(QPaintEvent* event) {
    const QRect inside = contentsRect();
    // A text that fits is left to QLabel, which also paints a selection; only the shortened form
    // is drawn here.
    if (fontMetrics().horizontalAdvance(text()) <= inside.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inside, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, inside.width()));
}

void tint(QWidget& widget, PaletteColour colour) {
    const QColor light = colour.resolve(Appearance::light);
    const QColor dark = colour.resolve(Appearance::dark);
    // The mask drops the alpha byte, so 0xFF336699 is stored as 0x336699; a see-through colour
    // would lose its transparency here.
    widget.setProperty(lightProperty, uint(light.rgb() & 0xFFFFFF));
    widget.setProperty(darkProperty, uint(dark.rgb() & 0xFFFFFF));
    applyTint(widget);
}

void retint(QWidget& root) {
    setColours(root, Palette::text.current(), Palette::background.current());
    // Comes after the general colours, so that a tint of the root's own wins over them.
    applyTint(root);
    for (QWidget* child : root.findChildren<QWidget*>())
        applyTint(*child);
}

// The colours are written into the style sheet as they are at the call, and retint does not renew
// them; after a change of appearance the field has to be styled again.
void styleField(QLineEdit& field) {
    field.setFont(viewFont(FontWeight::regular, 14));
    field.setFrame(false);
    field.setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 8px;"
                                       " background: %2; color: %3; }")
                            .arg(Palette::border.current().name(), Palette::fill.current().name(),
                                 Palette::text.current().name()));
}

} // namespace quillby
