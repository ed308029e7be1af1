/*
 * Builds fonts sized in logical pixels, preferring an installed face and settling for the system
 * font. A weight and slant are turned into a face name, which is then looked up among the
 * installed families and styles. Both routes end in the same size conversion, so either font
 * carries the size asked for.
 */
#include "ui/AppFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace quillby {

namespace {

constexpr double pointsPerLogicalPixel = 72.0 / 96.0;

QString withoutSpaces(QString s) {
    return s.remove(u' ');
}

} // namespace

QString appFontFaceName(FontWeight weight, bool italic) {
    static const char* const weightNames[] = {"Regular", "Medium", "DemiBold", "Bold"};
    // Regular drops its weight word when italic, so the name is not "AvenirNext-RegularItalic";
    // bold italic does give "AvenirNext-BoldItalic".
    if (weight == FontWeight::regular && italic)
        return QStringLiteral("AvenirNext-Italic");
    return QStringLiteral("AvenirNext-") + QLatin1String(weightNames[int(weight)]) +
           (italic ? QStringLiteral("Italic") : QString());
}

QFont appFont(FontWeight weight, bool italic, double size) {
    if (std::optional<QFont> face = fontNamed(appFontFaceName(weight, italic), size))
        return *face;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Indexed by FontWeight, so the entries must keep the order of that enum; demiBold becomes
    // Bold here.
    static const QFont::Weight fallbackWeights[] = {QFont::Normal, QFont::Medium, QFont::Bold, QFont::Bold};
    font.setWeight(fallbackWeights[int(weight)]);
    font.setItalic(italic);
    setLogicalSize(font, size);
    return font;
}

std::optional<QFont> fontNamed(const QString& faceName, double size) {
    const qsizetype dash = faceName.lastIndexOf(u'-');
    // Turns away a name with no dash (-1) or with nothing before it (0).
    if (dash <= 0)
        return std::nullopt;
    const QStringView familyKey = QStringView(faceName).first(dash);
    const QStringView styleKey = QStringView(faceName).sliced(dash + 1);
    for (const QString& family : QFontDatabase::families()) {
        // An installed "Avenir Next" thus matches the key "AvenirNext".
        if (withoutSpaces(family) != familyKey)
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            if (withoutSpaces(style) != styleKey)
                continue;
            // By weight and slant rather than style name, so that the font can still turn bold or italic.
            QFont font(family);
            font.setWeight(QFont::Weight(QFontDatabase::weight(family, style)));
            font.setItalic(QFontDatabase::italic(family, style));
            setLogicalSize(font, size);
            return font;
        }
    }
    return std::nullopt;
}

void setLogicalSize(QFont& font, double size) {
    // For example, 16 logical pixels become 12 points.
    font.setPointSizeF(size * pointsPerLogicalPixel);
}

double logicalSize(const QFont& font) {
    return font.pointSizeF() / pointsPerLogicalPixel;
}

} // namespace quillby
