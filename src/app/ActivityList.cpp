/*
 * Turns grouped days into a flat list of rows, gives each row its texts, then lays out and paints
 * them. The model keeps day labels and times in a per-row cache, while titles and counts are built
 * on each call. The delegate reads the model's methods directly, and its size hints and painting
 * rely on the same margins and font metrics, so they must change together.
 */
#include "app/ActivityList.h"

#include "history/NoteListModel.h"
#include "ui/Symbols.h"
#include "ui/ViewLook.h"

#include <QLocale>
#include <QPainter>

namespace quillby {

namespace {

constexpr int sides = 24;
constexpr int dayAbove = 16;
constexpr int dayBelow = 4;
constexpr int rowVertical = 8;
constexpr int rowSpacing = 8;
constexpr int titleGap = 12; // at least, between the title and what follows it
constexpr double lockSize = 10;
constexpr int timeBox = 72;
constexpr int endRoom = 14;

} // namespace

// Two days with two changes and one change give six rows: label, change, change, label, change,
// end. A default ActivityRow is the end row; with no days the list stays empty.
std::vector<ActivityRow> activityRows(const std::vector<ActivityDay>& days) {
    std::vector<ActivityRow> rows;
    for (const ActivityDay& day : days) {
        rows.push_back(ActivityRow{.kind = ActivityRow::Kind::day, .day = day.day, .change = {}});
        for (const DayChange& change : day.changes)
            rows.push_back(ActivityRow{.kind = ActivityRow::Kind::change, .day = day.day, .change = change});
    }
    if (!rows.empty())
        rows.push_back(ActivityRow{});
    return rows;
}

ActivityListModel::ActivityListModel(QObject* parent) : RowListModel(parent) {}

// Compares identity, not content: the same version under a new title is still the same item, while
// a newer version of that note makes a different one.
bool ActivityListModel::sameItem(const ActivityRow& a, const ActivityRow& b) const {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ActivityRow::Kind::day:
        return a.day == b.day;
    case ActivityRow::Kind::change:
        return a.change.newest == b.change.newest;
    case ActivityRow::Kind::end:
        return true;
    }
    return false;
}

// Returns a reference into the cache, filled on first use. A label such as "Today" depends on
// `now` and the calendar, so the entry must be dropped when either changes.
const QString& ActivityListModel::dayLabel(int index) const {
    ActivityRowCache& cache = this->cache(index);
    // The namespace is needed because this method hides the free function of the same name.
    if (!cache.label)
        cache.label = quillby::dayLabel(row(index).day, now, calendar ? *calendar : Calendar::current());
    return *cache.label;
}

QString ActivityListModel::title(int index) const {
    const QString& title = row(index).change.title;
    return title.isEmpty() ? NoteListModel::untitled : title;
}

// One version gives an empty string, which callers take as no count to show; two give "2
// versions".
QString ActivityListModel::count(int index) const {
    const int versions = row(index).change.versions;
    return versions >= 2 ? QLocale().toString(versions) + QStringLiteral(" versions") : QString();
}

const QString& ActivityListModel::time(int index) const {
    ActivityRowCache& cache = this->cache(index);
    if (!cache.time)
        cache.time = (calendar ? *calendar : Calendar::current()).timeText(row(index).change.last);
    return *cache.time;
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const int at = index.row();
    switch (row(at).kind) {
    case ActivityRow::Kind::day:
        return dayLabel(at);
    case ActivityRow::Kind::change: {
        // A note titled "Plan" with 3 versions reads "Plan, 3 versions, " and then the time; an
        // absent part leaves no stray comma.
        QString text = title(at);
        if (row(at).change.locked)
            text = NoteListModel::lockedName + QStringLiteral(", ") + text;
        if (const QString more = count(at); !more.isEmpty())
            text += QStringLiteral(", ") + more;
        return text + QStringLiteral(", ") + time(at);
    }
    case ActivityRow::Kind::end:
        return {};
    }
    return {};
}

// The metrics are built from the fonts, so the class must go on declaring the fonts first. The
// model is held by reference and must outlive the delegate.
ActivityListDelegate::ActivityListDelegate(const ActivityListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model(model), dayFont(viewFont(FontWeight::demiBold, 12)),
      titleFont(viewFont(FontWeight::regular, 15)), countFont(viewFont(FontWeight::regular, 12)),
      timeFont(viewFont(FontWeight::regular, 13)), dayMetrics(dayFont), titleMetrics(titleFont),
      countMetrics(countFont), timeMetrics(timeFont) {}

// Only the height is set. With a label font 15 pixels high, a day row is 16 + 15 + 4 = 35, and
// paint() takes the margins off again to leave 15.
QSize ActivityListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    switch (model.row(index.row()).kind) {
    case ActivityRow::Kind::day:
        return QSize(0, dayAbove + dayMetrics.height() + dayBelow);
    case ActivityRow::Kind::change:
        return QSize(0, 2 * rowVertical + std::max(titleMetrics.height(), timeMetrics.height()));
    case ActivityRow::Kind::end:
        return QSize(0, endRoom);
    }
    return QSize();
}

// In a rectangle 400 wide from 0, the content spans 24 to 376 and the time starts at 304, so
// titleEnd is 296. Unlocked and without a count, the title gets 296 - 12 - 8 - 24 = 252; a lock
// moves its start to 42 and leaves 234. In a very narrow row the width stops at 0.
ActivityListDelegate::ChangeParts ActivityListDelegate::changeParts(const QRect& rect, int at) const {
    const DayChange& change = model.row(at).change;
    const QRect content = rect.adjusted(sides, rowVertical, -sides, -rowVertical);
    ChangeParts parts;
    int x = content.left();
    if (change.locked) {
        // center() names a whole pixel and 0.5 moves to its middle: top 8 and height 19 give 17.5,
        // so the lock spans 12.5 to 22.5.
        parts.lock = QRectF(x, content.center().y() + 0.5 - lockSize / 2, lockSize, lockSize);
        x += int(lockSize) + rowSpacing;
    }
    // From the right: the time in its box, the count, then what is left for the title. Qt 6.4 has no
    // monospaced-digit feature, so the time keeps to the right edge of its box, which keeps the column even.
    parts.time = QRect(content.right() + 1 - timeBox, content.top(), timeBox, content.height());
    int titleEnd = parts.time.left() - rowSpacing;
    if (const QString count = model.count(at); !count.isEmpty()) {
        const int width = countMetrics.horizontalAdvance(count);
        parts.count = QRect(titleEnd - width, content.top(), width, content.height());
        titleEnd = parts.count.left() - rowSpacing;
    }
    // The flexible room after the title, with the spacing on either side of it.
    parts.title =
        QRect(x, content.top(), std::max(0, titleEnd - titleGap - rowSpacing - x), content.height());
    return parts;
}

void ActivityListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const int at = index.row();
    const ActivityRow& row = model.row(at);
    const QRect rect = option.rect;
    const QColor secondary = Palette::secondaryText.current();
    // Font and pen change below, so the painter's state is saved and restored around them. An end
    // row gets only the background.
    painter->save();
    painter->fillRect(rect, Palette::background.current());
    if (row.kind == ActivityRow::Kind::day) {
        const QRect label = rect.adjusted(sides, dayAbove, -sides, -dayBelow);
        painter->setFont(dayFont);
        painter->setPen(secondary);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                          dayMetrics.elidedText(model.dayLabel(at), Qt::ElideRight, label.width()));
    } else if (row.kind == ActivityRow::Kind::change) {
        const ChangeParts parts = changeParts(rect, at);
        if (!parts.lock.isEmpty())
            drawSymbol(*painter, QStringLiteral("lock.fill"), parts.lock, secondary);
        painter->setPen(secondary);
        painter->setFont(timeFont);
        painter->drawText(parts.time, Qt::AlignRight | Qt::AlignVCenter, model.time(at));
        if (!parts.count.isEmpty()) {
            painter->setFont(countFont);
            painter->drawText(parts.count, Qt::AlignRight | Qt::AlignVCenter, model.count(at));
        }
        painter->setFont(titleFont);
        painter->setPen(Palette::text.current());
        // TextSingleLine draws a line break within the title as a space.
        painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          titleMetrics.elidedText(model.title(at), Qt::ElideRight, parts.title.width()));
        // bottom() is the last pixel line inside the row, so the divider stays within it, running
        // from the left margin to the right edge.
        painter->fillRect(QRectF(rect.left() + sides, rect.bottom(), rect.width() - sides, 1),
                          Palette::rowDivider.current());
    }
    painter->restore();
}

} // namespace quillby
