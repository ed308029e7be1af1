#pragma once

#include "app/Activity.h"
#include "ui/LazyList.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <optional>

namespace quillby {

// One row of the Activity page's day list: a day's label, a note changed that day, or the room below the
// last row.
struct ActivityRow {
    enum class Kind { day, change, end };
    Kind kind = Kind::end;
    Seconds day = 0;
    DayChange change;

    bool operator==(const ActivityRow&) const = default;
};

// The rows of the days, each day's label followed by its notes, and the room at the end.
std::vector<ActivityRow> activityRows(const std::vector<ActivityDay>& days);

// A row's texts, made when the row is first drawn.
struct ActivityRowCache {
    std::optional<QString> label;
    std::optional<QString> time;
};

// The Activity page's days as the rows of a lazily drawn list. Main thread.
class ActivityListModel : public RowListModel<ActivityRow, ActivityRowCache> {
    Q_OBJECT

public:
    explicit ActivityListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // "Today", "Yesterday" or the weekday and date of a day row.
    const QString& dayLabel(int row) const;
    // A change row's title as shown: as typed, or "Untitled note".
    QString title(int row) const;
    // "3 versions", or nothing for a note changed once that day.
    QString count(int row) const;
    // The short time of the change.
    const QString& time(int row) const;

protected:
    bool sameItem(const ActivityRow& a, const ActivityRow& b) const override;
    bool pressable(const ActivityRow& row) const override { return row.kind == ActivityRow::Kind::change; }
};

// Draws the rows: a day's label, or a change with its lock, title, count and time.
class ActivityListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ActivityListDelegate(const ActivityListModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a change row's parts go in its rectangle; an empty rectangle for a part the row lacks.
    struct ChangeParts {
        QRectF lock;
        QRect title;
        QRect count;
        QRect time;
    };
    ChangeParts changeParts(const QRect& rect, int row) const;

private:
    const ActivityListModel& model;
    QFont dayFont;
    QFont titleFont;
    QFont countFont;
    QFont timeFont;
    QFontMetrics dayMetrics;
    QFontMetrics titleMetrics;
    QFontMetrics countMetrics;
    QFontMetrics timeMetrics;
};

} // namespace quillby
