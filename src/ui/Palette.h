#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QRgb>

namespace quillby {

enum class Appearance { light, dark };

// The appearance a palette stands for: dark when its window colour is nearer black than white.
Appearance appearanceOf(const QPalette& palette);
// The application palette's appearance (light without a GUI application); call on the main thread.
Appearance currentAppearance();

// A colour with a value for each appearance, resolved whenever it is used.
class PaletteColour {
public:
    constexpr PaletteColour(QRgb light, QRgb dark) : lightValue(light), darkValue(dark) {}
    QColor resolve(Appearance appearance) const {
        return QColor::fromRgb(appearance == Appearance::dark ? darkValue : lightValue);
    }
    QColor current() const { return resolve(currentAppearance()); }

private:
    QRgb lightValue;
    QRgb darkValue;
};

namespace Palette {
inline constexpr PaletteColour background{0xFFFFFF, 0x1D1E1F};
inline constexpr PaletteColour text{0x444444, 0xDFE0E0};
inline constexpr PaletteColour secondaryText{0x888888, 0xA2A3A4};
inline constexpr PaletteColour codeBorder{0xD9D9D9, 0x525354};
inline constexpr PaletteColour accent{0xDD4C4F, 0xE5605F};
inline constexpr PaletteColour tagFill{0xE4E5E6, 0x454647};
inline constexpr PaletteColour fill{0xF3F5F7, 0x2E2F30};
inline constexpr PaletteColour border{0xD9D9D9, 0x525354};
inline constexpr PaletteColour rowDivider{0xE4E5E6, 0x2E3235};
inline constexpr PaletteColour pastFill{0xFBECEB, 0x3A2526};
inline constexpr PaletteColour warning{0xA8322F, 0xF0A3A1};
inline constexpr PaletteColour highlightFill{0xD3FFA4, 0x3F5A22};
inline constexpr PaletteColour addedFill{0xDFF3E2, 0x23402B};
inline constexpr PaletteColour removedFill{0xFBECEB, 0x3A2526};
} // namespace Palette

// Tells views when the application palette turns from light to dark or back, so that they redraw with the
// other values; Qt 6.4 has no colour-scheme signal of its own.
class AppearanceWatcher : public QObject {
    Q_OBJECT
public:
    // Made on first use; on the main thread.
    static AppearanceWatcher& shared();
    Appearance appearance() const { return seen; }

Q_SIGNALS:
    void appearanceChanged(quillby::Appearance appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceWatcher();
    Appearance seen;
};

} // namespace quillby
