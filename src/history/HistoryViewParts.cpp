/*
 * Draws the header's text and background and lays out the message shown in place of a note. The
 * header text is painted by hand, since its two parts need different fonts on one line. Its size
 * hints, line count and painting all measure with the same two fonts, so the layout and the drawn
 * result agree. The message view leaves its layout and drawing to two labels.
 */
#include "history/HistoryViewParts.h"

#include "ui/ViewLook.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int messagePadding = 44;
constexpr int messageSpacing = 6;

} // namespace

HeaderText::HeaderText(QWidget* parent)
    : QWidget(parent), regular(viewFont(FontWeight::regular, 13)),
      demiBold(viewFont(FontWeight::demiBold, 13)) {
    // As high as the header lets it be: it centres its one or two lines itself.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Equal values return early, so a refresh that changes nothing costs no layout or repaint. The
// accessible name must be set because the text is painted and no child label carries it.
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

// The width is that of both parts on one line, each measured in its own font. The height is one
// line, and painting uses it as the line height too.
QSize HeaderText::sizeHint() const {
    const QFontMetrics lead(regular);
    const QFontMetrics time(demiBold);
    return QSize(lead.horizontalAdvance(leadIn) + time.horizontalAdvance(label),
                 std::max(lead.height(), time.height()));
}

// Zero width lets a layout squeeze the text below its one-line width, which is what brings on the
// second line.
QSize HeaderText::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

int HeaderText::twoLineWidth() const {
    return std::max(QFontMetrics(regular).horizontalAdvance(leadIn.trimmed()),
                    QFontMetrics(demiBold).horizontalAdvance(label));
}

// With a one-line width of 300, a width of 300 gives one line and 299 gives two. Without a label
// there is nothing to move down, so it stays one.
int HeaderText::linesAt(int width) const {
    return sizeHint().width() <= width || label.isEmpty() ? 1 : 2;
}

QStringList HeaderText::shownLines() const {
    const QFontMetrics lead(regular);
    const QFontMetrics time(demiBold);
    if (linesAt(width()) == 1)
        return {leadIn + label};
    // The blank that parts the lead-in from the label has no use at a line's end, so it is
    // trimmed, as in twoLineWidth().
    return {lead.elidedText(leadIn.trimmed(), Qt::ElideRight, width()),
            time.elidedText(label, Qt::ElideRight, width())};
}

void HeaderText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour);
    const QFontMetrics lead(regular);
    const QFontMetrics time(demiBold);
    const int ascent = std::max(lead.ascent(), time.ascent());
    const int descent = std::max(lead.descent(), time.descent());
    const int lineHeight = sizeHint().height();
    const QStringList lines = shownLines();
    // Centres the block of lines, then goes down to the first baseline. At height 40, with line
    // height 18, ascent 14 and descent 4, two lines start at 2 + 0 + 14 = 16 and one line at 11 +
    // 0 + 14 = 25.
    double baseline =
        (height() - int(lines.size()) * lineHeight) / 2.0 + (lineHeight - ascent - descent) / 2.0 + ascent;
    painter.setFont(regular);
    // The single line is drawn from its two parts, not from lines[0], because the font changes
    // where the lead-in ends.
    if (lines.size() == 1) {
        painter.drawText(QPointF(0, baseline), leadIn);
        painter.setFont(demiBold);
        painter.drawText(QPointF(lead.horizontalAdvance(leadIn), baseline), label);
        return;
    }
    painter.drawText(QPointF(0, baseline), lines[0]);
    painter.setFont(demiBold);
    painter.drawText(QPointF(0, baseline + lineHeight), lines[1]);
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
    // This stretch and the equal one after the labels share the spare height, which centres the
    // pair vertically.
    layout->addStretch(1);
    for (QLabel* label : {titleLabel, messageLabel}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Plain text keeps Qt from reading markup into a title or message.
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

// The label's hidden state records that there is no message, so an empty string and nullopt stay
// distinct.
void MessageView::setText(const QString& title, const std::optional<QString>& message) {
    titleLabel->setText(title);
    messageLabel->setText(message.value_or(QString()));
    messageLabel->setVisible(message.has_value());
}

QString MessageView::title() const {
    return titleLabel->text();
}

std::optional<QString> MessageView::message() const {
    // isHidden() and not !isVisible(): a label is also not visible while its parent has yet to be
    // shown.
    if (messageLabel->isHidden())
        return std::nullopt;
    return messageLabel->text();
}

void MessageView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*titleLabel, Palette::text.current(), background);
    setColours(*messageLabel, Palette::secondaryText.current(), background);
}

} // namespace quillby
