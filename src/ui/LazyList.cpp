/*
 * Turns a Qt item view into a column of buttons with its own mouse and keyboard handling. The
 * mouse handlers bypass the base class, so a click is only reported and leaves the current row
 * alone, while the keys move the current row and act on it. The model's enabled flag decides which
 * rows the keys can reach. The current index lives in the selection model, and painting reads it
 * back to place the focus ring.
 */
#include "ui/LazyList.h"

#include "ui/ViewLook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillby {

LazyListView::LazyListView(QWidget* parent) : QListView(parent) {
    // First, before any change makes the platform describe the list as it would an item view.
    installPaintedAccessibility();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(false);
    // Rows are picked by the page's model, not by the list; the selection only tells assistive technology.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTabKeyNavigation(false);
    viewport()->setAutoFillBackground(true);
}

void LazyListView::pressRow(const QModelIndex& index) {
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    // Made current before the signal, so receivers already find the pressed row as the current
    // one.
    setCurrentRow(index);
    Q_EMIT rowPressed(index);
}

void LazyListView::setBackground(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colour);
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

// The persistent index follows its row if others are inserted above before the release; if the row
// is removed it turns invalid and no click results.
void LazyListView::mousePressEvent(QMouseEvent* event) {
    pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                : QPersistentModelIndex();
    event->accept();
}

void LazyListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // A press on row 3 released on row 4 is no click. Validity is tested as well, because a press
    // and release on empty space would compare equal.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == pressed;
    pressed = QPersistentModelIndex();
    event->accept();
    if (click)
        Q_EMIT rowClicked(index, position);
}

void LazyListView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

// Qt sends this event in place of a double click's second press. Recording it as a press lets the
// second release count, so a double click reports two clicks.
void LazyListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void LazyListView::setCurrentRow(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // NoUpdate moves the current index without touching the selection.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    viewport()->update();
}

// The row `from` is not itself examined, so -1 with +1 finds the first button and rowCount() with
// -1 the last. With a label at row 0 and a button at row 1, (-1, +1) gives row 1. A step of zero
// would never advance.
QModelIndex LazyListView::nextPressable(int from, int step) const {
    if (!model())
        return {};
    for (int row = from + step; row >= 0 && row < model()->rowCount(); row += step) {
        const QModelIndex index = model()->index(row, 0);
        if (index.flags() & Qt::ItemIsEnabled)
            return index;
    }
    return {};
}

QRect LazyListView::ringRect(const QModelIndex& index) const {
    return visualRect(index);
}

QModelIndex LazyListView::firstCurrent() const {
    return nextPressable(-1, +1);
}

void LazyListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool onRow = current.isValid() && (current.flags() & Qt::ItemIsEnabled);
    const auto moveTo = [&](const QModelIndex& next) {
        // Past the last button `next` is invalid: the current row stays and no signal goes out,
        // yet the key is still accepted and does not travel on to the parent.
        if (next.isValid() && next != current) {
            setCurrentRow(next);
            Q_EMIT currentRowMoved(next);
        }
        event->accept();
    };
    switch (event->key()) {
    case Qt::Key_Up:
        moveTo(onRow ? nextPressable(current.row(), -1) : firstCurrent());
        return;
    case Qt::Key_Down:
        moveTo(onRow ? nextPressable(current.row(), +1) : firstCurrent());
        return;
    case Qt::Key_Home:
        moveTo(nextPressable(-1, +1));
        return;
    case Qt::Key_End:
        moveTo(model() ? nextPressable(model()->rowCount(), -1) : QModelIndex());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onRow)
            Q_EMIT rowPressed(current);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (onRow)
            Q_EMIT rowStepped(current, event->key() == Qt::Key_Right ? +1 : -1);
        event->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        event->ignore();
        return;
    // Calls the scroll area directly, passing over the item view's own key handling, such as its
    // search by typed letters.
    default:
        // The page keys scroll; nothing else moves the current row.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LazyListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // A current row that is still a button is kept, so focus returns to where it was. This comes
    // after the base class, which may make a row current by itself without regard to
    // firstCurrent().
    if (!currentIndex().isValid() || !(currentIndex().flags() & Qt::ItemIsEnabled))
        selectionModel()->setCurrentIndex(firstCurrent(), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void LazyListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void LazyListView::paintEvent(QPaintEvent* event) {
    // The rows go first so that the ring lies over them.
    QListView::paintEvent(event);
    if (!hasFocus())
        return;
    const QModelIndex current = currentIndex();
    QPainter painter(viewport());
    // A list without a row to make current shows its focus round the whole list.
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEnabled))
        drawFocusRing(painter, QRectF(viewport()->rect()));
    else
        drawFocusRing(painter, QRectF(ringRect(current)));
}

} // namespace quillby
