/*
 * Draws the tray's paw and, for a warning, a triangle badge over a hole cut into it. makeTrayIcon
 * asks makeIcon for one pixmap per scale, and makeIcon places shapes that outlinedSymbol has
 * already ringed in a contrasting colour. Layout is in points throughout; the device pixel ratio,
 * handed down through the calls, decides how many pixels lie behind them.
 */
#include "app/MenuBarImage.h"

#include "ui/Symbols.h"

#include <QImage>
#include <QPainter>
#include <cmath>

// Resources of a static library are registered by hand, outside any namespace.
static void registerMenuBarSymbols() {
    Q_INIT_RESOURCE(menubar);
}

namespace quillby {

namespace {

// A transparent image of the given size in points.
QImage clearImage(double width, double height, double devicePixelRatio) {
    // An icon of 23 by 18 points at ratio 2 gets 46 by 36 pixels; setting the ratio on the image
    // lets painters keep working in points.
    QImage image(qRound(width * devicePixelRatio), qRound(height * devicePixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QColor outlineFor(const QColor& fill) {
    return fill.lightnessF() >= 0.5 ? QColor(0x10, 0x10, 0x10) : QColor(0xFA, 0xFA, 0xFA);
}

QPixmap outlinedSymbol(const QString& name, double size, const QColor& fill, double devicePixelRatio) {
    // Runs once, at the first call, and must come before symbol() so that the resources are there
    // to be found.
    static const bool registered = (registerMenuBarSymbols(), true);
    Q_UNUSED(registered);
    const QPixmap shape = symbol(name, size, fill, devicePixelRatio);
    const QPixmap ring = symbol(name, size, outlineFor(fill), devicePixelRatio);
    // A paw of size 14 gives a side of 16, exactly pawSide, so makeIcon draws it unscaled.
    const double side = size + 2 * outlineWidth;
    QImage image = clearImage(side, side, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF at(outlineWidth, outlineWidth, size, size);
    // The outline is the shape in the other colour, shifted around a circle.
    constexpr int steps = 16;
    for (int step = 0; step < steps; ++step) {
        const double angle = 2 * M_PI * step / steps;
        // Step 0 shifts the ring by (1, 0) and step 4 by (0, 1). The source rectangle is in the
        // pixmap's own pixels, the target in points.
        painter.drawPixmap(at.translated(outlineWidth * std::cos(angle), outlineWidth * std::sin(angle)),
                           ring, QRectF(ring.rect()));
    }
    // Drawn last, to cover the middle of the shifted copies and leave only their rim.
    painter.drawPixmap(at, shape, QRectF(shape.rect()));
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap makeIcon(bool warning, const QColor& fill, double devicePixelRatio) {
    const QPixmap paw =
        outlinedSymbol(QStringLiteral("pawprint.fill"), pawSide - 2 * outlineWidth, fill, devicePixelRatio);
    const double width = iconWidth(warning);
    const double height = qMax(iconHeight, pawSide);
    QImage image = clearImage(width, height, devicePixelRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(QRectF(0, (height - pawSide) * 0.5, pawSide, pawSide), paw, QRectF(paw.rect()));
        if (warning) {
            // The badge lies at (13, 8), 10 points square; the cleared ellipse starts at (11.5,
            // 6.5), and what reaches past the image is clipped.
            const QRectF badge = badgeRect();
            // A clear ring around the badge keeps it apart from the paw.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            // DestinationOut erases by the source's opacity: the brush must be opaque, but its
            // colour doesn't matter. Without the return to SourceOver, the mark would erase as
            // well.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QPixmap mark = outlinedSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                                badgeSide - 2 * outlineWidth, fill, devicePixelRatio);
            painter.drawPixmap(badge, mark, QRectF(mark.rect()));
        }
    }
    return QPixmap::fromImage(image);
}

QIcon makeTrayIcon(bool warning) {
    QIcon icon;
    icon.addPixmap(makeIcon(warning, trayFill, 1.0));
    icon.addPixmap(makeIcon(warning, trayFill, 2.0));
    return icon;
}

} // namespace quillby
