/*
 * Builds a fixed page of text in a scroll area and keeps it in step with the appearance. The
 * constructor lays out heading and sections from the constants in the header, describes them to
 * screen readers, and then colours them; afterwards applyColours runs again at each change of
 * appearance. A separate ring widget lies over the viewport and shows while the page has the
 * keyboard focus.
 */
#include "app/HowItWorksView.h"

#include "ui/AccessibleParts.h"
#include "ui/ViewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillby {

namespace {

// The sides come off the column's width: at its widest the text has 620 - 2 * 32 = 556.
constexpr int columnSides = 32;
constexpr int columnEnds = 26;
constexpr int headingBelow = 14;
// Applied above and below each section, so two neighbours are 24 apart, with the hairline 12 above
// the lower title.
constexpr int sectionPadding = 12;
constexpr int sectionSpacing = 3;

// One section, with a hairline over its top edge.
class SectionBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawTopLine(painter, QRectF(rect()), Palette::rowDivider.current());
    }
};

// The page's focus ring, laid over the text's margin; clicks go through it.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Hidden until focusInEvent shows it.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFocusRing(painter, QRectF(rect()));
    }
};

QLabel* wrappingLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps QLabel from guessing at markup, so a "<" in a text would show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

HowItWorksView::HowItWorksView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    // A child of the scroll area and not of the page, so it stays put while the text scrolls. It
    // is made first because resizeEvent uses it without a check.
    ring = new FocusRing(this);

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column_ = new QWidget(page);
    column_->setObjectName(QStringLiteral("column"));
    column_->setMaximumWidth(columnWidth);
    // The stretch of 1 gives the column all the width up to its maximum. A page 850 wide splits
    // into 620 for the column and 230 empty; a page 500 wide goes wholly to the column.
    row->addWidget(column_, 1, Qt::AlignTop);
    // What the column leaves of a wide page stays empty on the right.
    row->addStretch(0);

    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(columnSides, columnEnds, columnSides, columnEnds);
    stack->setSpacing(0);
    heading_ = wrappingLabel(heading, viewFont(FontWeight::bold, 21), column_);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setContentsMargins(0, 0, 0, headingBelow);
    stack->addWidget(heading_);
    // Titles and bodies share the index of their section, which applyColours and the label getters
    // rely on. Their arrays have the same fixed length as the sections, so a further section means
    // changing all three.
    for (size_t i = 0; i < sections.size(); ++i) {
        auto* block = new SectionBlock(column_);
        auto* blockStack = new QVBoxLayout(block);
        blockStack->setContentsMargins(0, sectionPadding, 0, sectionPadding);
        blockStack->setSpacing(sectionSpacing);
        titles[i] = wrappingLabel(sections[i].title, viewFont(FontWeight::demiBold, 15), block);
        bodies[i] = wrappingLabel(sections[i].body, viewFont(FontWeight::regular, 14), block);
        blockStack->addWidget(titles[i]);
        blockStack->addWidget(bodies[i]);
        stack->addWidget(block);
    }
    stack->addStretch(1);
    // The scroll area takes ownership of the page here. applyColours reaches it through widget(),
    // so it can run only after this.
    setWidget(page);
    // The page takes the keys to scroll: heard as the document it is, whose text is the page's.
    QStringList text{heading};
    // Gives six entries, the heading and five sections, with a blank line between them and each
    // title on the line above its body.
    for (const Section& section : sections)
        text << section.title + u'\n' + section.body;
    hearAsDocument(*this, QStringLiteral("How it works"), text.join(QStringLiteral("\n\n")));
    hearAsHeading(*heading_);
    for (QLabel* title : titles)
        hearAsHeading(*title);

    // The watcher is shared and outlives the page; with the page as receiver, Qt drops the
    // connection when the page is deleted.
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this,
            &HowItWorksView::applyColours);
    applyColours();
}

void HowItWorksView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Follows the viewport and not the whole widget, so the ring stays clear of the scroll bar.
    ring->setGeometry(viewport()->geometry());
}

void HowItWorksView::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    ring->show();
    ring->raise();
}

void HowItWorksView::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    ring->hide();
}

void HowItWorksView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*this, Palette::text.current(), background);
    setColours(*viewport(), Palette::text.current(), background);
    setColours(*widget(), Palette::text.current(), background);
    viewport()->setAutoFillBackground(true);
    widget()->setAutoFillBackground(true);
    setColours(*heading_, Palette::text.current(), background);
    for (size_t i = 0; i < sections.size(); ++i) {
        setColours(*titles[i], Palette::text.current(), background);
        setColours(*bodies[i], Palette::secondaryText.current(), background);
    }
    // The hairlines store no colour and read the palette as they paint, so a repaint is what
    // brings them up to date.
    widget()->update();
}

} // namespace quillby
