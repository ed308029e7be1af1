#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

namespace quillby {

// The menu-bar icon: a paw, with a warning badge cut into its lower right corner when nothing is being
// saved. Drawn in one colour, as a template image is. Main thread.

// Sizes in points: the paw's square, the badge's square, and the whole image.
inline constexpr double pawSide = 16;
inline constexpr double badgeSide = 10;
inline constexpr double iconHeight = 18;
inline constexpr double iconWidth(bool warning) {
    return warning ? pawSide + 7 : pawSide;
}
// Where the badge sits in an icon with warning, in points, y pointing down.
inline QRectF badgeRect() {
    return QRectF(iconWidth(true) - badgeSide, iconHeight - badgeSide, badgeSide, badgeSide);
}

QPixmap makeIcon(bool warning, const QColor& colour, double devicePixelRatio);

// The icon at 1x and 2x.
QIcon makeTrayIcon(bool warning, const QColor& colour);

} // namespace quillby
