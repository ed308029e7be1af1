#pragma once

#include "ui/Palette.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QPushButton>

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

// A check box and a push button of the platform's look, whose keyboard focus shows as a ring round them as
// the painted buttons' does: in the accent colour, or, for the push button of a window in the system's
// colours, in its highlight colour.
class RingCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class RingPushButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillby
