#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

namespace quillby {

// The tray icon: a paw, with a warning badge cut into its lower right corner when nothing is being saved.
// Each shape is filled in one colour and outlined in a contrasting one, since the panel's colour is not
// known: the fill shows on a dark panel and the outline on a light one. Main thread.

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

// How far the outline reaches beyond a shape, in points.
inline constexpr double outlineWidth = 1.0;
// The fill the tray shows; its outline is `outlineFor` it.
inline const QColor trayFill{0xFA, 0xFA, 0xFA};

// Black for a light fill, white for a dark one.
QColor outlineFor(const QColor& fill);

// A symbol in `fill`, ringed by `outlineFor(fill)`; `size` points plus the outline on every side.
QPixmap outlinedSymbol(const QString& name, double size, const QColor& fill, double devicePixelRatio);

QPixmap makeIcon(bool warning, const QColor& fill, double devicePixelRatio);

// The icon at 1x and 2x, in the tray's fill.
QIcon makeTrayIcon(bool warning);

} // namespace quillby
