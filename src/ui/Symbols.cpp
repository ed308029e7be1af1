/*
 * Turns monochrome SVG resources into pixmaps of a requested colour and size, and paints them.
 * drawSymbol works out a square and the painter's pixel ratio, gets the matching pixmap from
 * symbol and places it. The pixmaps stay in a cache for the program's life, so the same request is
 * rendered once.
 */
#include "ui/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered by hand, outside any namespace.
static void registerSymbols() {
    Q_INIT_RESOURCE(icons);
}

namespace quillby {

QPixmap symbol(const QString& name, double size, const QColor& colour, double devicePixelRatio) {
    // The comma expression runs the registration on the first call alone, before a renderer opens
    // a resource path.
    static const bool registered = (registerSymbols(), true);
    Q_UNUSED(registered);
    // Main thread only, like every view that draws them.
    static QHash<QString, QPixmap> drawn;
    // HexArgb keeps the alpha in the key, so two opacities of one colour do not share a pixmap.
    const QString key = name + u'|' + QString::number(size) + u'|' + colour.name(QColor::HexArgb) + u'|' +
                        QString::number(devicePixelRatio);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;

    // A size of 16 at ratio 1.5 gives 24 pixels; the floor of 1 avoids a null image.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"));
    Q_ASSERT_X(renderer.isValid(), "symbol", "a symbol that is not compiled in");
    {
        // The inner scope ends the painting before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The files are drawn in black: keep their shape, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    drawn.insert(key, pixmap);
    return pixmap;
}

void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
    const double side = qMin(rect.width(), rect.height());
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbol(name, side, colour, ratio);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's own pixels, the target in logical units.
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace quillby
