#pragma once

#include "ui/Palette.h"

#include <QAbstractButton>
#include <QFont>

namespace quillby {

// A plain button drawn as its text alone, or outlined by a rounded rectangle: the header's restore and
// put-back buttons and the notice bar's Undo. Disabled, it is drawn at half opacity.
class PlainButton : public QAbstractButton {
    Q_OBJECT

public:
    PlainButton(const QString& text, const QFont& font, PaletteColour colour, bool outlined,
                QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColour colour;
    bool outlined;
};

} // namespace quillby
