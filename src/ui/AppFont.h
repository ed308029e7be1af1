#pragma once

#include <QFont>
#include <QString>
#include <cstdint>
#include <optional>

namespace quillby {

enum class FontWeight : uint8_t { regular, medium, demiBold, bold };

// The face of the app's typeface for a weight, such as "AvenirNext-DemiBoldItalic".
QString appFontFaceName(FontWeight weight, bool italic);

// The app's typeface at a size in logical pixels, or the system font of that weight when the face is missing.
QFont appFont(FontWeight weight, bool italic, double size);

// An installed face by its PostScript-style name ("Family-Style", spaces left out), or nothing.
std::optional<QFont> fontNamed(const QString& faceName, double size);

// Sizes are logical pixels, kept exact as points at the standard 96 dots per inch.
void setLogicalSize(QFont& font, double size);
double logicalSize(const QFont& font);

} // namespace quillby
