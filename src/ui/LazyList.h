#pragma once

#include "ui/AccessibleParts.h"
#include "ui/DateLabels.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <algorithm>
#include <functional>
#include <vector>

namespace quillby {

// The rows of a lazily drawn list. Replacing the rows tells the view only what changed: rows kept at either
// end stay (their data updated in place), the rows between are removed and inserted. So a refresh that
// changes nothing, or one row, keeps the scroll position. Each row has a cache of its own (its texts, its
// height), made anew when the row changes. Main thread only, as the views that show it.
template <typename Row, typename Cache> class RowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    // Rows that are no buttons, such as a day's label, are passed over by the keys and not offered to
    // assistive technology as something to press.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= rowCount() || !pressable(row(index.row())))
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    const std::vector<Row>& rows() const { return rows_; }
    const Row& row(int index) const { return rows_[size_t(index)]; }
    Cache& cache(int index) const { return caches_[size_t(index)]; }

    void setRows(std::vector<Row> rows) {
        const size_t oldCount = rows_.size();
        const size_t newCount = rows.size();
        const size_t shorter = std::min(oldCount, newCount);
        size_t prefix = 0;
        while (prefix < shorter && sameItem(rows_[prefix], rows[prefix]))
            ++prefix;
        size_t suffix = 0;
        while (suffix < shorter - prefix &&
               sameItem(rows_[oldCount - 1 - suffix], rows[newCount - 1 - suffix]))
            ++suffix;

        if (oldCount - suffix > prefix) {
            beginRemoveRows(QModelIndex(), int(prefix), int(oldCount - suffix - 1));
            rows_.erase(rows_.begin() + qsizetype(prefix), rows_.end() - qsizetype(suffix));
            caches_.erase(caches_.begin() + qsizetype(prefix), caches_.end() - qsizetype(suffix));
            endRemoveRows();
        }
        if (newCount - suffix > prefix) {
            beginInsertRows(QModelIndex(), int(prefix), int(newCount - suffix - 1));
            rows_.insert(rows_.begin() + qsizetype(prefix),
                         std::make_move_iterator(rows.begin() + qsizetype(prefix)),
                         std::make_move_iterator(rows.end() - qsizetype(suffix)));
            caches_.insert(caches_.begin() + qsizetype(prefix), newCount - suffix - prefix, Cache());
            endInsertRows();
        }
        // The kept rows: same item, perhaps new data. Changed rows next to each other are told at once.
        qsizetype changedFrom = -1;
        const auto flush = [&](size_t until) {
            if (changedFrom >= 0)
                Q_EMIT dataChanged(index(int(changedFrom)), index(int(until - 1)));
            changedFrom = -1;
        };
        for (size_t i = 0; i < newCount; ++i) {
            if (i == prefix && newCount - suffix > prefix) {
                flush(i);
                i = newCount - suffix - 1; // the inserted rows are new already
                continue;
            }
            if (rows_[i] == rows[i]) {
                flush(i);
                continue;
            }
            rows_[i] = std::move(rows[i]);
            caches_[i] = Cache();
            if (changedFrom < 0)
                changedFrom = qsizetype(i);
        }
        flush(newCount);
    }

    // Forgets every row's cache, as when the texts or fonts it was made from changed.
    void clearCaches() {
        std::fill(caches_.begin(), caches_.end(), Cache());
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
    }

    // The moment and calendar the rows' dates are told in. A new day, or another calendar, tells them again.
    void setClock(Seconds moment, const Calendar& with) {
        const bool sameCalendar =
            calendar && calendar->zoneID() == with.zoneID() && calendar->localeID() == with.localeID();
        now = moment;
        calendar = with;
        const Seconds day = with.startOfDay(moment);
        if (!sameCalendar || today != day) {
            today = day;
            clearCaches();
        }
    }

protected:
    // Whether two rows stand for the same item, whatever their data.
    virtual bool sameItem(const Row& a, const Row& b) const = 0;
    virtual bool pressable(const Row&) const { return true; }

    Seconds now = 0;
    std::optional<Seconds> today;
    std::optional<Calendar> calendar;

private:
    std::vector<Row> rows_;
    mutable std::vector<Cache> caches_;
};

// A list whose rows are plain buttons: a click (press and release on one row) reports the row; nothing is
// selected by the mouse, and a click does not take the keyboard focus. From the keyboard, Up and Down move
// the current row over the rows that are buttons, drawn with a focus ring while the list has the focus;
// Home and End make the first or last of them current; Return or Space presses it as a click would, Right
// and Left report a step in or out (a branch or a run opened or closed). The page keys scroll.
class LazyListView : public QListView {
    Q_OBJECT

public:
    explicit LazyListView(QWidget* parent = nullptr);

    // Colours of the list's own background.
    void setBackground(const QColor& colour);

    // Makes a row current, as the keys would, and shows it.
    void setCurrentRow(const QModelIndex& index);
    // Makes a row current and presses it, as Return would; for assistive technology.
    void pressRow(const QModelIndex& index);

    // The controls painted inside a row, for assistive technology; none unless the list's owner says.
    using RowParts = std::function<std::vector<RowPart>(const QModelIndex&)>;
    void setRowParts(RowParts parts) { partsOf = std::move(parts); }
    std::vector<RowPart> rowParts(const QModelIndex& index) const {
        return partsOf ? partsOf(index) : std::vector<RowPart>();
    }

Q_SIGNALS:
    void rowClicked(const QModelIndex& index, const QPoint& position);
    // Return or Space on the current row.
    void rowPressed(const QModelIndex& index);
    // Right (+1) or Left (-1) on the current row.
    void rowStepped(const QModelIndex& index, int direction);
    // Up or Down made another row current.
    void currentRowMoved(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Where the focus ring of a row goes: the whole row unless part of it is room around the button.
    virtual QRect ringRect(const QModelIndex& index) const;
    // The row the keys start from when the list takes the focus with none current.
    virtual QModelIndex firstCurrent() const;
    // The next row that is a button from `from`, going `step` rows at a time; invalid when none is left.
    QModelIndex nextPressable(int from, int step) const;

private:
    QPersistentModelIndex pressed;
    RowParts partsOf;
};

} // namespace quillby
