#pragma once

#include "ui/Palette.h"
#include "ui/PlainButton.h"

#include <QFont>
#include <QWidget>
#include <optional>

class QLabel;

namespace quillby {

// The header's text: a regular lead-in and a demi-bold time label on one line, or, where that is too
// narrow, the time on a second line; cut off at the end only where even a line of its own is too narrow.
class HeaderText : public QWidget {
    Q_OBJECT

public:
    explicit HeaderText(QWidget* parent = nullptr);

    void setText(const QString& leadIn, const QString& label, const QColor& colour);
    QString text() const { return leadIn + label; }
    const QString& leadInText() const { return leadIn; }
    const QString& labelText() const { return label; }
    const QColor& textColour() const { return colour; }

    // The width of the widest line when the time takes a line of its own.
    int twoLineWidth() const;
    // How many lines the text takes at a width: one when it fits, else the time on a second line.
    int linesAt(int width) const;
    // The lines as drawn at the present width, each cut short only when even its own line is too narrow.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont regular;
    QFont demiBold;
    QString leadIn;
    QString label;
    QColor colour;
};

// The bar above the version's text, on the background of the present or of the past.
class HeaderBar : public QWidget {
    Q_OBJECT

public:
    explicit HeaderBar(QWidget* parent = nullptr);
    void setPast(bool past);
    bool isPast() const { return past; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool past = false;
};

// A title over an optional message, centred in the detail area.
class MessageView : public QWidget {
    Q_OBJECT

public:
    explicit MessageView(QWidget* parent = nullptr);
    void setText(const QString& title, const std::optional<QString>& message);
    QString title() const;
    std::optional<QString> message() const;
    void applyColours();

private:
    QLabel* titleLabel;
    QLabel* messageLabel;
};

// The bar along the bottom of the page after a restore, put back or undo: its sentence, and Undo after a
// restore.
class NoticeBar : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBar(QWidget* parent = nullptr);
    void setNotice(const QString& text, bool offersUndo);
    QString text() const;
    PlainButton& undoButton() const { return *undo; }
    void applyColours();

    static inline const QString undoHint = QStringLiteral("Puts back what Bear had before the restore");

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    QLabel* message;
    PlainButton* undo;
};

} // namespace quillby
