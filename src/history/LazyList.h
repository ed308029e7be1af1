#pragma once

#include "history/DateLabels.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <algorithm>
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

    Seconds now = 0;
    std::optional<Seconds> today;
    std::optional<Calendar> calendar;

private:
    std::vector<Row> rows_;
    mutable std::vector<Cache> caches_;
};

// A list whose rows are plain buttons: a click (press and release on one row) reports the row; nothing is
// selected by the mouse, no focus ring is drawn, and a click does not take the keyboard focus.
class LazyListView : public QListView {
    Q_OBJECT

public:
    explicit LazyListView(QWidget* parent = nullptr);

    // Colours of the list's own background.
    void setBackground(const QColor& colour);

Q_SIGNALS:
    void rowClicked(const QModelIndex& index, const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPersistentModelIndex pressed;
};

} // namespace quillby
