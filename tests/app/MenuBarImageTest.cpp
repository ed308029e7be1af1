#include "app/MenuBarImage.h"

#include "ui/Symbols.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quillby {
namespace {

// Cutting off the fraction picks the pixel that holds the point: at density 2, the point (8, 12.5)
// is read from pixel (16, 25).
int alphaAt(const QImage& image, QPointF point, double ratio) {
    return qAlpha(image.pixel(int(point.x() * ratio), int(point.y() * ratio)));
}

TEST(MenuBarImage, TheBadgeCutsAClearRingOutOfThePaw) {
    for (const double ratio : {1.0, 2.0}) {
        const QImage fine = makeIcon(false, Qt::black, ratio).toImage();
        const QImage warning = makeIcon(true, Qt::black, ratio).toImage();
        EXPECT_EQ(fine.size(), QSize(int(16 * ratio), int(18 * ratio)));
        EXPECT_EQ(warning.size(), QSize(int(23 * ratio), int(18 * ratio)));
        // Wherever the ring runs and the badge leaves a gap, the paw is cut clear.
        const QRectF badge = badgeRect();
        const QImage mark =
            outlinedSymbol("exclamationmark.triangle.fill", badgeSide - 2 * outlineWidth, Qt::black, ratio)
                .toImage();
        const QPoint markOrigin = (badge.topLeft() * ratio).toPoint();
        int ringPixels = 0;
        for (int y = 0; y < fine.height(); ++y)
            for (int x = 0; x < fine.width(); ++x) {
                const QPointF point((x + 0.5) / ratio, (y + 0.5) / ratio);
                const QPointF offset = point - badge.center();
                const QPoint inMark = QPoint(x, y) - markOrigin;
                const bool markHere = mark.rect().contains(inMark) && qAlpha(mark.pixel(inMark)) > 0;
                if (markHere || std::hypot(offset.x(), offset.y()) > badgeSide / 2 + 1.0 ||
                    qAlpha(fine.pixel(x, y)) < 200)
                    continue;
                ++ringPixels;
                EXPECT_EQ(qAlpha(warning.pixel(x, y)), 0) << ratio << " at " << x << "," << y;
            }
        EXPECT_GT(ringPixels, 0) << "the ring crosses the paw";
        // The paw's pad and the badge's solid corner stay opaque.
        const QPointF pad(8, 12.5);
        EXPECT_GT(alphaAt(warning, pad, ratio), 200) << ratio;
        const QPointF badgeCorner = badgeRect().topLeft() + QPointF(2.5, 8.1);
        EXPECT_GT(alphaAt(warning, badgeCorner, ratio), 200) << ratio;
        // Every drawn pixel has the one colour, as a template image.
        EXPECT_EQ(QColor(warning.pixel(int(pad.x() * ratio), int(pad.y() * ratio))).rgb() & 0xFFFFFF, 0u);
    }
}

// The share of the icon's opaque pixels, on one panel, that differ clearly in grey from the panel's colour.
double standingOut(const QImage& shot, const QImage& icons, const QRect& panel, const QColor& colour) {
    int opaque = 0, seen = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x) {
            opaque += qAlpha(icons.pixel(x, y)) > 128 ? 1 : 0;
            seen += std::abs(qGray(shot.pixel(x, y)) - qGray(colour.rgb())) > 80 ? 1 : 0;
        }
    return opaque == 0 ? 0 : double(seen) / opaque;
}

TEST(MenuBarImage, Screenshots) {
    const QString folder = QStringLiteral(QUILLBY_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // On a light panel above, a dark one below.
    const struct {
        QRect panel;
        QColor colour;
    } panels[] = {{QRect(0, 0, 160, 80), QColor(0xEC, 0xEC, 0xEC)},
                  {QRect(0, 80, 160, 80), QColor(0x20, 0x20, 0x20)}};
    for (const bool warning : {false, true}) {
        SCOPED_TRACE(warning ? "warning" : "fine");
        QImage shot(160, 160, QImage::Format_ARGB32);
        QImage icons(shot.size(), QImage::Format_ARGB32);
        icons.fill(Qt::transparent);
        for (QImage* image : {&shot, &icons}) {
            QPainter painter(image);
            for (const auto& panel : panels) {
                if (image == &shot)
                    painter.fillRect(panel.panel, panel.colour);
                const double top = panel.panel.top();
                painter.drawPixmap(QRectF(8, top + 4, 23 * 3, 18 * 3), makeIcon(warning, trayFill, 3.0),
                                   QRectF(0, 0, iconWidth(warning) * 3, 18 * 3));
                painter.drawPixmap(QPointF(100, top + 20), makeIcon(warning, trayFill, 2.0));
            }
        }
        EXPECT_TRUE(shot.save(folder + (warning ? "/tray-warning.png" : "/tray-fine.png")));
        // Enough of each icon differs from either panel for its shape to be seen there.
        for (const auto& panel : panels) {
            SCOPED_TRACE(qGray(panel.colour.rgb()));
            EXPECT_GE(standingOut(shot, icons, panel.panel, panel.colour), 0.25);
        }
    }
}

} // namespace
} // namespace quillby
