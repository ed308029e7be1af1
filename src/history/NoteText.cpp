#include "history/NoteText.h"

#include "history/ChangeMarks.h"
#include "history/NoteChanges.h"
#include "history/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace quillby {

namespace {

// Below the top edge of the visible area, where a change that is scrolled to comes to rest.
constexpr double changeOffset = 90;
// Room a change must leave at the bottom of the first screenful to count as in view.
constexpr double changeSpare = 40;

bool isChanged(const QTextFragment& fragment) {
    return fragment.charFormat().property(changedAttributeKey).toBool();
}

// The line that holds a document position, in document coordinates.
QRectF lineRect(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    if (!line.isValid())
        return blockRect;
    return QRectF(blockRect.left() + line.x(), blockRect.top() + line.y(), line.width(), line.height());
}

} // namespace

std::optional<std::pair<int, int>> firstChangedRange(const QTextDocument& document) {
    std::optional<std::pair<int, int>> range;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isChanged(fragment)) {
                if (range)
                    return range;
                continue;
            }
            const int end = fragment.position() + fragment.length();
            if (!range)
                range.emplace(fragment.position(), end);
            else if (fragment.position() <= range->second + 1) // a block boundary lies between
                range->second = end;
            else
                return range;
        }
    }
    return range;
}

NoteText::NoteText(QWidget* parent) : QTextBrowser(parent) {
    // Heard by this name, and read as the text it shows.
    setAccessibleName(QStringLiteral("Text of this version"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setMinimumSize(0, 0);
    setAutoFillBackground(true);
    // Links go to the desktop; a link never turns this view into a browser of its own.
    setOpenLinks(false);
    // A link without a scheme has nothing to be resolved against: the desktop would take it as a path in the
    // program's working folder.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (!url.isRelative())
            openAddress(*this, url, openUrl);
    });
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this,
            &NoteText::rerenderKeepingPosition);
    // Nothing is shown until the first update; the empty page already has the note's background.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Palette::background.current());
    colours.setColor(QPalette::Window, Palette::background.current());
    setPalette(colours);
}

NoteText::~NoteText() {
    // The view must not outlive its document's use, nor the other way round.
    setDocument(nullptr);
}

void NoteText::updateText(const Value& value) {
    const bool sameVersion = coordinator_.shown && *coordinator_.shown == value.version;
    const bool wantsMarks = value.before.has_value();
    if (sameVersion && coordinator_.marked == wantsMarks)
        return;
    coordinator_.shown = value.version;
    coordinator_.marked = wantsMarks;
    value_ = value;
    const bool newVersion = !sameVersion || pendingNewVersion.value_or(false);
    // Laid out at a stand-in size, a long line would wrap into a great many lines only to be laid out
    // again once the view has its own width.
    if (!isVisible()) {
        pendingNewVersion = newVersion;
        return;
    }
    bringUpToDate(newVersion);
}

void NoteText::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (const std::optional<bool> newVersion = std::exchange(pendingNewVersion, std::nullopt))
        bringUpToDate(*newVersion);
}

void NoteText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // Only images depend on the width; everything else rewraps by itself.
    if (isVisible() && !pendingNewVersion && !value_.attachments.empty() &&
        imageWidth() != renderedImageWidth)
        rerenderKeepingPosition();
}

void NoteText::bringUpToDate(bool newVersion) {
    if (!newVersion) {
        rerenderKeepingPosition();
        return;
    }
    render();
    verticalScrollBar()->setValue(0);
    if (const auto range = firstChangedRange(*document())) {
        const int rendered = renders_;
        QMetaObject::invokeMethod(
            this,
            [this, range, rendered] {
                if (renders_ == rendered)
                    scrollToFirstChange(range->first, range->second);
            },
            Qt::QueuedConnection);
    }
}

double NoteText::imageWidth() const {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const double textWidth = contentsRect().width() - scrollBar - 2 * horizontalInset;
    return std::clamp(textWidth, 1.0, AttachmentFiles().widestImage);
}

void NoteText::render() {
    const Appearance appearance = currentAppearance();
    const AttachmentFiles files = attachmentFiles(value_.attachments);
    renderedImageWidth = imageWidth();
    std::unique_ptr<QTextDocument> styled;
    if (value_.before) {
        const QString marked = value_.marked ? *value_.marked : markChanges(value_.text, *value_.before);
        styled = renderNote(marked, files.files, renderedImageWidth, appearance);
        applyChangeMarks(*styled, appearance);
    } else {
        styled = renderNote(value_.text, files.files, renderedImageWidth, appearance);
    }
    QTextFrameFormat frame = styled->rootFrame()->frameFormat();
    frame.setLeftMargin(horizontalInset);
    frame.setRightMargin(horizontalInset);
    frame.setTopMargin(verticalInset);
    frame.setBottomMargin(verticalInset);
    styled->rootFrame()->setFrameFormat(frame);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Palette::background.resolve(appearance));
    colours.setColor(QPalette::Window, Palette::background.resolve(appearance));
    colours.setColor(QPalette::Link, Palette::accent.resolve(appearance));
    setPalette(colours);

    // The old document goes only once the view holds the new one.
    setDocument(styled.get());
    std::swap(rendered, styled);
    ++renders_;
}

void NoteText::rerenderKeepingPosition() {
    if (!coordinator_.shown)
        return;
    if (!isVisible()) {
        pendingNewVersion = pendingNewVersion.value_or(false);
        return;
    }
    const int position = verticalScrollBar()->value();
    render();
    fitScrollRange();
    verticalScrollBar()->setValue(position);
}

int NoteText::fitScrollRange() {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar follows the layout's size only on a later event: a value set before then would be cut
    // to the old range. A new range may show or hide the bar, which lays the text out again at a new width.
    for (int pass = 0; pass < 3; ++pass) {
        layout->blockBoundingRect(document()->lastBlock()); // lays out the whole text
        const int largest = qMax(0, layout->documentSize().toSize().height() - viewport()->height());
        if (bar->maximum() == largest)
            break;
        bar->setRange(0, largest);
    }
    return bar->maximum();
}

void NoteText::scrollToFirstChange(int position, int end) {
    QTextDocument* text = document();
    if (!text || !text->documentLayout() || position < 0 || position >= text->characterCount())
        return;
    const int largest = fitScrollRange();
    const QRectF first = lineRect(*text, position);
    const QRectF last = lineRect(*text, qMax(position, qMin(end, text->characterCount() - 1) - 1));
    // Document coordinates already hold the inset above the text.
    const double top = first.top();
    const double bottom = qMax(first.bottom(), last.bottom());
    const double visibleHeight = viewport()->height();
    if (bottom <= visibleHeight - changeSpare)
        return;
    verticalScrollBar()->setValue(qRound(qMin(qMax(top - changeOffset, 0.0), double(largest))));
}

} // namespace quillby
