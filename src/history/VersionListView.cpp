/*
 * Measures and paints the rows of the version list and keeps the two in step. A row's height
 * follows from its texts and the viewport's width, and is kept in the model's row cache with the
 * choice between one line and two, which painting reads back. Measuring and painting share the
 * same spacing constants, so a change to one side needs the same change to the other. The view
 * asks for a new layout when its width changes and takes its focus ring from the delegate's button
 * rectangle.
 */
#include "history/VersionListView.h"

#include "history/VersionListModel.h"
#include "ui/Symbols.h"
#include "ui/ViewLook.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace quillby {

using namespace versionRowSize;

namespace {

// Between the items of a run row's one-line layout, and the least room between range and count.
constexpr int runSpacing = 6;
constexpr int runLeastGap = 4;
// Between a version row's title and "Changed by …", flexible space included.
constexpr int changedByGap = 8 + 4 + 8;

} // namespace

// The metrics are built from the font members, which works because the class declares the fonts
// first: members are initialised in declaration order. The view becomes the Qt parent and deletes
// the delegate; the model is held by reference and must outlive it.
VersionListDelegate::VersionListDelegate(const VersionListModel& model, QListView& view)
    : QStyledItemDelegate(&view), model(model), view(view), title(viewFont(FontWeight::regular, 14)),
      pickedTitle(viewFont(FontWeight::demiBold, 14)), small(viewFont(FontWeight::regular, 12)),
      day(viewFont(FontWeight::demiBold, 12)), titleMetrics(title), pickedMetrics(pickedTitle),
      smallMetrics(small), dayMetrics(day) {}

// The room for a run row's two texts, equal to the width of `texts` in paintRun: a viewport of 252
// leaves 252 - 18 - 12 - 6 - 10 = 206.
int VersionListDelegate::textWidth() const {
    return view.viewport()->width() - leading - runTrailing - runSpacing - chevronFrame;
}

// The gaps take 2 * 6 + 4 = 16, so at a viewport of 252 range and count may be 190 wide together.
bool VersionListDelegate::runFitsOneLine(int row) const {
    const int needed = titleMetrics.horizontalAdvance(model.title(row)) + 2 * runSpacing + runLeastGap +
                       smallMetrics.horizontalAdvance(model.detail(row));
    return needed <= textWidth();
}

bool VersionListDelegate::versionFitsOneLine(int row) const {
    const QString& changedBy = model.detail(row);
    if (changedBy.isEmpty())
        return true;
    // Has to match the indent that paint passes on. At a viewport of 252 a version has 218 for its
    // texts and gap, or 202 inside a run.
    const int indent = model.row(row).inRun ? runIndent : 0;
    // Measured in the picked title's heavier face, so that picking a row never changes its height.
    const int needed = pickedMetrics.horizontalAdvance(model.title(row)) + changedByGap +
                       smallMetrics.horizontalAdvance(changedBy);
    return needed <= view.viewport()->width() - leading - indent - trailing;
}

int VersionListDelegate::height(int row) const {
    VersionRowCache& cache = model.cache(row);
    const int width = view.viewport()->width();
    // Rows come and go only with a new layout, which asks every row again: the last one gets the room below.
    const bool last = row == model.rowCount() - 1;
    // A fresh entry holds width -1, which no viewport has, so the first call measures. The texts
    // are no part of the key: a row whose texts change needs a fresh entry.
    if (cache.heightWidth == width && cache.heightLast == last)
        return cache.height;
    const HistoryRow& shown = model.row(row);
    const bool version = shown.is(HistoryRow::Kind::now) || shown.is(HistoryRow::Kind::version);
    const bool oneLine =
        shown.is(HistoryRow::Kind::run) ? runFitsOneLine(row) : !version || versionFitsOneLine(row);
    // The tallest of the three faces, so that a title, picked or not, and the smaller text beside
    // it all fit.
    const int line = std::max({titleMetrics.height(), pickedMetrics.height(), smallMetrics.height()});
    int height = 2 * vertical + line;
    if (shown.is(HistoryRow::Kind::now))
        height += nowAbove;
    else if (shown.is(HistoryRow::Kind::day))
        height = dayAbove + dayMetrics.height() + dayBelow;
    else if (shown.is(HistoryRow::Kind::run) && !oneLine)
        height = 2 * vertical + titleMetrics.height() + smallMetrics.height();
    // Swaps the single line for two. With faces 17, 17 and 15 high, 10 + 17 becomes 27 + 17 + 15 -
    // 17 = 42.
    if (version && !oneLine)
        height += std::max(titleMetrics.height(), pickedMetrics.height()) + smallMetrics.height() - line;
    if (last)
        height += belowLast;
    cache.height = height;
    cache.oneLine = oneLine;
    cache.heightWidth = width;
    cache.heightLast = last;
    return height;
}

// Calls height for its effect on the cache: a row not yet measured at this width would otherwise
// answer with an old or default `oneLine`.
bool VersionListDelegate::laidOutOnOneLine(int row) const {
    height(row);
    return model.cache(row).oneLine;
}

QSize VersionListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return QSize(view.viewport()->width(), height(index.row()));
}

// Takes off exactly what height added. With a line of 17, a now row that is also the last is 10 +
// 17 + 6 + 12 = 45 high, and its button 27.
QRect VersionListDelegate::buttonRect(const QRect& rowRect, int row) const {
    QRect rect = rowRect;
    if (model.row(row).is(HistoryRow::Kind::now))
        rect.setTop(rect.top() + nowAbove);
    if (row == model.rowCount() - 1)
        rect.setBottom(rect.bottom() - belowLast);
    return rect;
}

void VersionListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const int row = index.row();
    const HistoryRow& shown = model.row(row);
    const QRect rect = buttonRect(option.rect, row);
    painter->save();
    // Fills the whole row, because the strips outside the button rectangle are painted by nothing
    // else.
    painter->fillRect(option.rect, Palette::background.current());
    if (shown.is(HistoryRow::Kind::now)) {
        paintVersion(*painter, rect, row, model.title(row), 0, model.picked() == shown.summary.id);
    } else if (shown.is(HistoryRow::Kind::day)) {
        painter->setFont(day);
        painter->setPen(Palette::secondaryText.current());
        const QRect text = rect.adjusted(leading, dayAbove, -trailing, -dayBelow);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          dayMetrics.elidedText(model.title(row), Qt::ElideRight, text.width()));
    } else if (shown.is(HistoryRow::Kind::version)) {
        paintVersion(*painter, rect, row, model.title(row), shown.inRun ? runIndent : 0,
                     model.picked() == shown.summary.id);
    } else if (shown.is(HistoryRow::Kind::run)) {
        paintRun(*painter, rect, row, shown.open);
    }
    painter->restore();
}

void VersionListDelegate::paintVersion(QPainter& painter, const QRect& rect, int row, const QString& text,
                                       int indent, bool picked) const {
    painter.fillRect(rect, (picked ? Palette::fill : Palette::background).current());
    // Drawn over the fill. The bar is 3 wide and the text starts at 18 or further, so picking a
    // row shifts no text.
    if (picked)
        painter.fillRect(QRect(rect.left(), rect.top(), accentBar, rect.height()), Palette::accent.current());

    // At the measured height this is one line high, or exactly the taller title face plus the
    // small one, so title and writer never overlap.
    const QRect content = rect.adjusted(leading + indent, vertical, -trailing, -vertical);
    const QFontMetrics& metrics = picked ? pickedMetrics : titleMetrics;
    const QString& changedBy = model.detail(row);
    const bool oneLine = laidOutOnOneLine(row);
    // On two lines the title takes the top and the writer the line below, cut only when longer than it.
    const QRect titleRect =
        oneLine ? content : QRect(content.left(), content.top(), content.width(), metrics.height());
    painter.setFont(picked ? pickedTitle : title);
    painter.setPen(Palette::text.current());
    // The cut matters for a title without a writer, which counts as one line however long it is.
    // Beside a writer the title has already been measured to fit.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, content.width()));
    if (!changedBy.isEmpty()) {
        painter.setFont(small);
        painter.setPen(Palette::secondaryText.current());
        // Title and writer share one rectangle here, aligned to opposite sides; versionFitsOneLine
        // has made sure that they do not meet, so neither needs cutting.
        if (oneLine)
            painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, changedBy);
        else
            painter.drawText(QRect(content.left(), content.bottom() + 1 - smallMetrics.height(),
                                   content.width(), smallMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             smallMetrics.elidedText(changedBy, Qt::ElideRight, content.width()));
    }
    drawBottomLine(painter, QRectF(rect.left(), rect.top(), rect.width(), rect.height()),
                   Palette::rowDivider.current());
}

void VersionListDelegate::paintRun(QPainter& painter, const QRect& rect, int row, bool open) const {
    const QRect content = rect.adjusted(leading, vertical, -runTrailing, -vertical);
    // QRect::right() is the last pixel inside, left + width - 1, hence the + 1 to put the frame
    // flush with the content's edge.
    const QRect chevron(content.right() + 1 - chevronFrame, content.top(), chevronFrame, content.height());
    const QRect texts(content.left(), content.top(), chevron.left() - runSpacing - content.left(),
                      content.height());
    const QString& range = model.title(row);
    const QString& count = model.detail(row);
    const QColor secondary = Palette::secondaryText.current();

    if (laidOutOnOneLine(row)) {
        painter.setFont(title);
        painter.setPen(Palette::text.current());
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, range);
        painter.setFont(small);
        painter.setPen(secondary);
        painter.drawText(texts, Qt::AlignRight | Qt::AlignVCenter, count);
    } else {
        // Centres the pair of lines. At the height measured for two lines nothing is left over,
        // and `top` equals texts.top().
        const int top = texts.top() + (texts.height() - titleMetrics.height() - smallMetrics.height()) / 2;
        painter.setFont(title);
        painter.setPen(Palette::text.current());
        painter.drawText(QRect(texts.left(), top, texts.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(range, Qt::ElideRight, texts.width()));
        painter.setFont(small);
        painter.setPen(secondary);
        painter.drawText(
            QRect(texts.left(), top + titleMetrics.height(), texts.width(), smallMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(count, Qt::ElideRight, texts.width()));
    }
    // QRect::center() rounds down to a whole pixel. For a height of 17 from 0 it gives 8, and
    // adding 0.5 reaches the true middle, 8.5; for even heights the symbol sits half a pixel
    // higher.
    const QRectF symbol(chevron.left() + (chevronFrame - chevronSize) / 2.0,
                        chevron.center().y() + 0.5 - chevronSize / 2.0, chevronSize, chevronSize);
    drawSymbol(painter, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), symbol,
               secondary);
    drawBottomLine(painter, QRectF(rect.left(), rect.top(), rect.width(), rect.height()),
                   Palette::rowDivider.current());
}

VersionListView::VersionListView(QWidget* parent) : LazyListView(parent) {}

// Keeps the ring off the room above the now row and below the last. With another kind of delegate
// the cast gives null and the base class decides.
QRect VersionListView::ringRect(const QModelIndex& index) const {
    const auto* rows = qobject_cast<const VersionListDelegate*>(itemDelegate());
    return rows ? rows->buttonRect(visualRect(index), index.row()) : LazyListView::ringRect(index);
}

bool VersionListView::viewportEvent(QEvent* event) {
    // Run rows fold onto two lines when narrow: measure them again at a new width.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A change of height alone folds no text, so it asks for no layout. At a new width the
        // cached heights no longer match and are measured again.
        if (resize->size().width() != resize->oldSize().width())
            scheduleDelayedItemsLayout();
    }
    return LazyListView::viewportEvent(event);
}

} // namespace quillby
