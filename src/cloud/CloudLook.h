#pragma once

#include "ui/Palette.h"
#include "ui/ViewLook.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <optional>

namespace quillby {

// The looks the cloud pages share. Main thread only.

// A button drawn as its label only, or on a filled rounded rectangle: the main buttons, links, plan
// buttons and the page's small text buttons. The whole rectangle takes clicks; a click leaves the keyboard
// focus where it was.
class CloudButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QFont font;
        PaletteColour colour;
        // Filled with this colour, the text then white.
        std::optional<PaletteColour> fill;
        QMargins padding;
        double radius = 0;
        // Half opacity while disabled; links keep theirs.
        bool dimsWhenDisabled = true;
        int minimumWidth = 0;
        Qt::Alignment alignment = Qt::AlignCenter;
    };

    CloudButton(const QString& text, Look look, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // The opacity it is drawn at now.
    double opacity() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static Look mainLook(); // demi-bold 14, white on the accent
    static Look linkLook(); // demi-bold 13 in the accent, opacity kept while disabled
    static Look planLook(); // demi-bold 13, white on the accent
    static Look textLook(PaletteColour colour, FontWeight weight); // 13, plain

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look;
};

// A label of plain text: texts from the service or from Bear show as they are, never as markup. One that
// wraps is a WrappingLabel.
QLabel* cloudLabel(const QString& text, FontWeight weight, double size, PaletteColour colour, bool wraps,
                   QWidget* parent);

// A label of plain text that wraps at word boundaries and, inside a word too long for a line (an e-mail
// address), anywhere: nothing is ever cut, and no long word widens the page.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label of one line that, when it does not fit, shows its text shortened in the middle; `text()` stays
// whole, and whole text stays selectable when it fits.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Gives a label its palette colour now and again after each change of appearance.
void tint(QWidget& widget, PaletteColour colour);
// Applies the colours of every tinted widget inside the root, and the root's own.
void retint(QWidget& root);

// The text fields of the sign-in pages: plain, on the fill colour inside a rounded border.
void styleField(QLineEdit& field);

} // namespace quillby
