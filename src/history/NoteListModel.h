#pragma once

#include "store/HistoryRecords.h"
#include "ui/DateLabels.h"
#include "ui/LazyList.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <optional>

namespace quillby {

// A note row's detail line, made when the row is first drawn.
struct NoteRowCache {
    std::optional<QString> detail;
};

// The notes of a note list, newest changed first, as the list's rows. Main thread only.
class NoteListModel : public RowListModel<NoteSummary, NoteRowCache> {
    Q_OBJECT

public:
    static inline const QString untitled = QStringLiteral("Untitled note");
    static inline const QString lockedName = QStringLiteral("Locked");

    explicit NoteListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // The title as listed.
    QString title(int row) const;
    // "In Bear’s trash. 3 versions, last changed today at 9:41 AM"; empty without a last change.
    const QString& detail(int row) const;

protected:
    bool sameItem(const NoteSummary& a, const NoteSummary& b) const override { return a.id == b.id; }
};

// The detail line of a note: where it is, how many versions it has, and when it last changed.
QString noteDetail(const NoteSummary& note, Seconds now, const Calendar& calendar);

// Draws a note row: the lock of a locked note, the title, and the detail line.
class NoteListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    NoteListDelegate(const NoteListModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const NoteListModel& model;
    QFont title;
    QFont detail;
    QFontMetrics titleMetrics;
    QFontMetrics detailMetrics;
};

} // namespace quillby
