#include "history/HistoryViewParts.h"
#include "ui/ViewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quillby {

namespace {

constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 9;
constexpr int spacing = 12;
constexpr int leastSpace = 8;

} // namespace

NoticeBar::NoticeBar(QWidget* parent)
    : QWidget(parent), message(new QLabel(this)),
      undo(new PlainButton(QStringLiteral("Undo"), viewFont(FontWeight::demiBold, 13), Palette::accent, false,
                           this)) {
    message->setObjectName(QStringLiteral("noticeText"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setAccessibleDescription(undoHint);
    message->setFont(viewFont(FontWeight::regular, 13));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* layout = new QHBoxLayout(this);
    // Undo keeps room round its text for its focus ring; the message stands as far down, so that the bar's
    // padding is as it was round the texts.
    layout->setContentsMargins(horizontalPadding, verticalPadding - focusRoom, horizontalPadding,
                               verticalPadding - focusRoom);
    message->setContentsMargins(0, focusRoom, 0, focusRoom);
    layout->setSpacing(spacing - focusRoom);
    // Same size of type: with both at the top, their first baselines line up.
    layout->addWidget(message, 0, Qt::AlignTop);
    layout->addWidget(undo, 0, Qt::AlignTop);
    layout->addSpacerItem(new QSpacerItem(leastSpace, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyColours();
}

void NoticeBar::setNotice(const QString& text, bool offersUndo) {
    message->setText(text);
    // Set before fitting, since the room for the sentence depends on whether the button is hidden.
    undo->setVisible(offersUndo);
    fitText();
}

QString NoticeBar::text() const {
    return message->text();
}

void NoticeBar::applyColours() {
    setColours(*message, Palette::text.current(), Palette::fill.current());
    update();
}

void NoticeBar::fitText() {
    // The sentence is as wide as it needs up to the room the row leaves it, and wraps beyond that.
    const int between = layout()->spacing();
    int room = width() - 2 * horizontalPadding - between - leastSpace;
    if (!undo->isHidden())
        room -= undo->sizeHint().width() + between;
    const int natural = message->fontMetrics().horizontalAdvance(message->text()) + 1;
    message->setFixedWidth(std::max(1, std::min(natural, room)));
}

void NoticeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitText();
}

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::fill.current());
    drawTopLine(painter, QRectF(rect()), Palette::border.current());
}

} // namespace quillby
