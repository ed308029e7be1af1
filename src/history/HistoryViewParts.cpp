#include "history/HistoryViewParts.h"

#include "history/ViewLook.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillby {

namespace {

// Around the text of an outlined button: left and right, above and below.
constexpr int outlineHorizontal = 10;
constexpr int outlineVertical = 3;
constexpr double outlineRadius = 5;

constexpr int messagePadding = 44;
constexpr int messageSpacing = 6;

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

HeaderText::HeaderText(QWidget* parent)
    : QWidget(parent), regular(viewFont(FontWeight::regular, 13)),
      demiBold(viewFont(FontWeight::demiBold, 13)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeaderText::setText(const QString& lead, const QString& time, const QColor& shade) {
    if (lead == leadIn && time == label && shade == colour)
        return;
    leadIn = lead;
    label = time;
    colour = shade;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize HeaderText::sizeHint() const {
    const QFontMetrics lead(regular);
    const QFontMetrics time(demiBold);
    return QSize(lead.horizontalAdvance(leadIn) + time.horizontalAdvance(label),
                 std::max(lead.height(), time.height()));
}

QSize HeaderText::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void HeaderText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour);
    const QFontMetrics lead(regular);
    const QFontMetrics time(demiBold);
    const int ascent = std::max(lead.ascent(), time.ascent());
    const int descent = std::max(lead.descent(), time.descent());
    const double baseline = (height() - ascent - descent) / 2.0 + ascent;
    const int available = width();
    const int leadWidth = lead.horizontalAdvance(leadIn);

    painter.setFont(regular);
    if (leadWidth >= available) {
        painter.drawText(QPointF(0, baseline), lead.elidedText(leadIn, Qt::ElideRight, available));
        return;
    }
    painter.drawText(QPointF(0, baseline), leadIn);
    painter.setFont(demiBold);
    painter.drawText(QPointF(leadWidth, baseline),
                     time.elidedText(label, Qt::ElideRight, available - leadWidth));
}

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent) {}

void HeaderBar::setPast(bool value) {
    if (value == past)
        return;
    past = value;
    update();
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), (past ? Palette::pastFill : Palette::background).current());
    drawBottomLine(painter, QRectF(rect()), Palette::border.current());
}

MessageView::MessageView(QWidget* parent)
    : QWidget(parent), titleLabel(new QLabel(this)), messageLabel(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(messagePadding, messagePadding, messagePadding, messagePadding);
    layout->setSpacing(messageSpacing);
    layout->addStretch(1);
    for (QLabel* label : {titleLabel, messageLabel}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    titleLabel->setObjectName(QStringLiteral("messageTitle"));
    messageLabel->setObjectName(QStringLiteral("messageText"));
    titleLabel->setFont(viewFont(FontWeight::demiBold, 17));
    messageLabel->setFont(viewFont(FontWeight::regular, 14));
    applyColours();
}

void MessageView::setText(const QString& title, const std::optional<QString>& message) {
    titleLabel->setText(title);
    messageLabel->setText(message.value_or(QString()));
    messageLabel->setVisible(message.has_value());
}

QString MessageView::title() const {
    return titleLabel->text();
}

std::optional<QString> MessageView::message() const {
    if (messageLabel->isHidden())
        return std::nullopt;
    return messageLabel->text();
}

void MessageView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*titleLabel, Palette::text.current(), background);
    setColours(*messageLabel, Palette::secondaryText.current(), background);
}

Hairline::Hairline(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::border.current());
}

} // namespace quillby
