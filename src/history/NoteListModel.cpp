/*
 * Builds the text of a note list's rows and paints them. The model derives a title and a detail
 * line from a row's summary, and both its spoken text and the delegate's drawing go through
 * title() and detail(), so the two agree. A detail line is made on first request and then kept in
 * the row's cache. sizeHint() and paint() work from the same constants and font metrics, so a
 * change to the layout of one has to be made in the other.
 */
#include "history/NoteListModel.h"

#include "history/FindNoteModel.h"
#include "ui/Symbols.h"
#include "ui/ViewLook.h"

#include <QLocale>
#include <QPainter>

namespace quillby {

namespace {

constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 8;
constexpr int lineSpacing = 1;
constexpr int lockSpacing = 5;
constexpr double lockSize = 10;

} // namespace

QString noteDetail(const NoteSummary& note, Seconds now, const Calendar& calendar) {
    // sizeHint() tests the same field to decide whether a row has a second line, so the text has
    // to be empty exactly when lastChanged is missing.
    if (!note.lastChanged)
        return QString();
    QString text;
    if (const auto place = placeLabel(note))
        text = *place + QStringLiteral(". ");
    // Only the count 1 takes the singular: 0 gives "0 versions", and 1200 gives "1,200 versions"
    // in a US English locale.
    text += note.versions == 1 ? QStringLiteral("1 version")
                               : QLocale().toString(qlonglong(note.versions)) + QStringLiteral(" versions");
    return text + QStringLiteral(", last changed ") + dayAndTimeLabel(*note.lastChanged, now, calendar);
}

NoteListModel::NoteListModel(QObject* parent) : RowListModel(parent) {}

QString NoteListModel::title(int index) const {
    const QString& title = row(index).title;
    return title.isEmpty() ? untitled : title;
}

const QString& NoteListModel::detail(int index) const {
    // The returned reference points into this cache entry, so it lasts no longer than the entry
    // does. The text also depends on now: a cached line keeps its wording until the entry is
    // cleared.
    NoteRowCache& cache = this->cache(index);
    if (!cache.detail)
        cache.detail = noteDetail(row(index), now, calendar ? *calendar : Calendar::current());
    return *cache.detail;
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    QString text = title(index.row());
    if (row(index.row()).locked)
        text = lockedName + QStringLiteral(", ") + text;
    if (const QString& more = detail(index.row()); !more.isEmpty())
        text += QStringLiteral(", ") + more;
    return text;
}

NoteListDelegate::NoteListDelegate(const NoteListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model(model), title(viewFont(FontWeight::demiBold, 15)),
      detail(viewFont(FontWeight::regular, 12)), titleMetrics(title), detailMetrics(detail) {}

QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // With a title height of 18 and a detail height of 15 this gives 16 + 18 = 34, and 34 + 1 + 15
    // = 50 with the detail line.
    int height = 2 * verticalPadding + std::max(titleMetrics.height(), int(lockSize));
    if (model.row(index.row()).lastChanged)
        height += lineSpacing + detailMetrics.height();
    return QSize(0, height); // rows span the list
}

void NoteListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const int row = index.row();
    const QRect rect = option.rect;
    const QRect content =
        rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int titleHeight = std::max(titleMetrics.height(), int(lockSize));
    const QColor secondary = Palette::secondaryText.current();
    painter->save();
    painter->fillRect(rect, Palette::background.current());

    int x = content.left();
    if (model.row(row).locked) {
        const QRectF lock(x, content.top() + (titleHeight - lockSize) / 2.0, lockSize, lockSize);
        drawSymbol(*painter, QStringLiteral("lock.fill"), lock, secondary);
        x += int(lockSize) + lockSpacing;
    }
    // QRect::right() is the last pixel inside, hence the + 1: content from 18 to 317 with the
    // title at 33 leaves 285.
    const QRect titleRect(x, content.top(), content.right() + 1 - x, titleHeight);
    painter->setFont(title);
    painter->setPen(Palette::text.current());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(model.title(row), Qt::ElideRight, titleRect.width()));

    if (const QString& text = model.detail(row); !text.isEmpty()) {
        const QRect detailRect(content.left(), titleRect.bottom() + 1 + lineSpacing, content.width(),
                               detailMetrics.height());
        painter->setFont(detail);
        painter->setPen(secondary);
        painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(text, Qt::ElideRight, detailRect.width()));
    }
    drawBottomLine(*painter, QRectF(rect), Palette::rowDivider.current());
    painter->restore();
}

} // namespace quillby
