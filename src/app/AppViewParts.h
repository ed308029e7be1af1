#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

namespace quillby {

// A place in the sidebar: its title on a rounded fill, demi-bold on a darker fill while it is the place
// shown. Checked while shown, and heard as a button that is selected then; a click asks for the place and
// leaves the check to the window's model. Return picks it as Space does.
class PlaceButton : public QAbstractButton {
    Q_OBJECT

public:
    PlaceButton(const QString& title, QWidget* parent = nullptr);

    // Marks the place shown.
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

private:
    QFont regular;
    QFont demiBold;
};

// The history bar's way back: a chevron and the title of the place it returns to, in the accent colour.
class BackButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit BackButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One line of plain text, cut off with an ellipsis when too long: whatever it holds shows as typed.
class LineText : public QWidget {
    Q_OBJECT

public:
    explicit LineText(const QFont& font, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A plain area in one colour of the palette, resolved whenever it is drawn.
class FilledArea : public QWidget {
    Q_OBJECT

public:
    explicit FilledArea(QWidget* parent = nullptr, bool sidebar = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool sidebar;
};

} // namespace quillby
