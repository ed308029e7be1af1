/*
 * Draws the tray icon into a transparent image, at one and at two pixels to the point, from
 * symbols in a single colour. With a warning it clears a ring out of the paw before drawing the
 * badge there.
 */
#include "app/MenuBarImage.h"

#include "history/Symbols.h"

#include <QImage>
#include <QPainter>

// Resources of a static library are registered by hand, outside any namespace.
static void registerMenuBarSymbols() {
    Q_INIT_RESOURCE(menubar);
}

namespace quillby {

QPixmap makeIcon(bool warning, const QColor& colour, double devicePixelRatio) {
    // The static makes the registration run once, on the first call, and it must come before the
    // first symbol is asked for.
    static const bool registered = (registerMenuBarSymbols(), true);
    Q_UNUSED(registered);
    const QPixmap paw = symbol(QStringLiteral("pawprint.fill"), pawSide, colour, devicePixelRatio);
    const double width = iconWidth(warning);
    const double height = qMax(iconHeight, pawSide);
    // The size is in pixels: with a warning, 23 by 18 points become 46 by 36 at a ratio of 2. Once
    // the ratio is set on the image, the painter works in points.
    QImage image(qRound(width * devicePixelRatio), qRound(height * devicePixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(QRectF(0, (height - pawSide) * 0.5, pawSide, pawSide), paw, QRectF(paw.rect()));
        if (warning) {
            const QRectF badge = badgeRect();
            // A clear ring around the badge keeps it apart from the paw.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            // This mode erases by the brush's opacity, so black serves only as an opaque colour.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QPixmap mark =
                symbol(QStringLiteral("exclamationmark.triangle.fill"), badgeSide, colour, devicePixelRatio);
            painter.drawPixmap(badge, mark, QRectF(mark.rect()));
        }
    }
    return QPixmap::fromImage(image);
}

QIcon makeTrayIcon(bool warning, const QColor& colour) {
    QIcon icon;
    icon.addPixmap(makeIcon(warning, colour, 1.0));
    icon.addPixmap(makeIcon(warning, colour, 2.0));
    return icon;
}

} // namespace quillby
