/*
 * Paints a separator whose thickness is fixed across its orientation, looking the colour up at
 * each paint so it follows the appearance.
 */
#include "ui/Hairline.h"

#include "ui/Palette.h"

#include <QPainter>

namespace quillby {

Hairline::Hairline(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::border.current());
}

} // namespace quillby
