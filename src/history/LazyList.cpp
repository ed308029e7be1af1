/*
 * Sets up a list view whose rows act as buttons: a left press remembers the row under it, and the
 * release emits rowClicked only on that same row. The mouse handlers do not call QListView's own,
 * so its built-in press, drag and click handling does not run.
 */
#include "history/LazyList.h"

#include <QMouseEvent>

namespace quillby {

LazyListView::LazyListView(QWidget* parent) : QListView(parent) {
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
    viewport()->setAutoFillBackground(true);
}

void LazyListView::setBackground(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colour);
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

void LazyListView::mousePressEvent(QMouseEvent* event) {
    // A persistent index follows its row when the model inserts or removes others before the
    // release, and turns invalid if the row itself goes.
    pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                : QPersistentModelIndex();
    event->accept();
}

void LazyListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == pressed;
    // Cleared before the signal, so a slot that changes the model finds no press pending.
    pressed = QPersistentModelIndex();
    event->accept();
    if (click)
        Q_EMIT rowClicked(index, position);
}

void LazyListView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void LazyListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click here, so without this its release would
    // report nothing.
    mousePressEvent(event);
}

} // namespace quillby
