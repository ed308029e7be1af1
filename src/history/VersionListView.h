#pragma once

#include "ui/LazyList.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace quillby {

class VersionListModel;

// Sizes of the version list, in logical pixels.
namespace versionRowSize {
inline constexpr int width = 252;
inline constexpr int leading = 18;
inline constexpr int trailing = 16;
inline constexpr int runTrailing = 12;
inline constexpr int vertical = 5;
inline constexpr int runIndent = 16;
inline constexpr int accentBar = 3;
inline constexpr int nowAbove = 6;
inline constexpr int dayAbove = 14;
inline constexpr int dayBelow = 4;
inline constexpr int belowLast = 12;
inline constexpr int chevronFrame = 10;
inline constexpr double chevronSize = 9;
} // namespace versionRowSize

// Draws the rows of the version list: the now row, day headers, versions and runs.
class VersionListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    VersionListDelegate(const VersionListModel& model, QListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The part of a row that is a button: the row without the room above the now row and below the last.
    QRect buttonRect(const QRect& rowRect, int row) const;
    // Whether a run row's range and count fit on one line at the list's width.
    bool runFitsOneLine(int row) const;
    // Whether a version row's title and its whole "Changed by …" fit on one line; else the writer takes a
    // second line of its own.
    bool versionFitsOneLine(int row) const;

private:
    int height(int row) const;
    // Whether a run or version row is drawn on one line: as measured for its height, so painting measures
    // no text again.
    bool laidOutOnOneLine(int row) const;
    void paintVersion(QPainter& painter, const QRect& rect, int row, const QString& title, int indent,
                      bool picked) const;
    void paintRun(QPainter& painter, const QRect& rect, int row, bool open) const;
    int textWidth() const;

    const VersionListModel& model;
    QListView& view;
    QFont title;
    QFont pickedTitle;
    QFont small;
    QFont day;
    QFontMetrics titleMetrics;
    QFontMetrics pickedMetrics;
    QFontMetrics smallMetrics;
    QFontMetrics dayMetrics;
};

// The version list: its rows are buttons. Its picked row is also its current row: ringed while the list has
// the keys, so that the focus shows apart from the pick.
class VersionListView : public LazyListView {
    Q_OBJECT

public:
    explicit VersionListView(QWidget* parent = nullptr);

protected:
    bool viewportEvent(QEvent* event) override;
    QRect ringRect(const QModelIndex& index) const override;
};

} // namespace quillby
