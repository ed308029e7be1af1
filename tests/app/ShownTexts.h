#pragma once

#include "app/AppViewParts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace quillby::test {

// A label, line of text or button as a picture of a window shows it. Texts that views paint for their
// rows are not among them.
struct ShownText {
    const QWidget* widget;
    QString text;       // as read on screen: markup and mnemonic marks taken out, white space folded;
                        // empty for a picture
    QRect place;        // in the picture's coordinates
    QRect seen;         // the part of `place` its ancestors leave visible
    bool whole = false; // the text fits the widget: nothing elided, wrapped away or clipped
};

inline QString textOnScreen(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich)
            return label->text().simplified();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText().simplified();
    }
    if (const auto* line = qobject_cast<const LineText*>(&widget))
        return line->text().simplified();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        QString text = button->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
        return text.simplified();
    }
    return {};
}

// Every label (of text or a picture), line of text and button of `root` that shows in a picture of it.
inline std::vector<ShownText> shownTexts(const QWidget& root) {
    std::vector<ShownText> shown;
    for (const QWidget* widget : root.findChildren<const QWidget*>()) {
        const QString text = textOnScreen(*widget);
        const auto* label = qobject_cast<const QLabel*>(widget);
        const bool picture = label && !label->pixmap().isNull();
        if (!widget->isVisible() || (text.isEmpty() && !picture))
            continue;
        ShownText item{widget, text, QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size()), {}};
        item.seen = item.place;
        for (const QWidget* up = widget->parentWidget(); up && up != &root; up = up->parentWidget())
            item.seen &= QRect(up->mapTo(&root, QPoint(0, 0)), up->size());
        item.seen &= root.rect();
        const QSize wanted = widget->sizeHint();
        item.whole =
            picture || (label && label->wordWrap()
                            ? widget->height() >= label->heightForWidth(widget->width())
                            : widget->width() >= wanted.width() && widget->height() >= wanted.height());
        shown.push_back(item);
    }
    return shown;
}

// A picture of `root` shows each key text whole and in full view, and none of its labels, lines and
// buttons covers another or shows its text cut.
inline void expectShowsWhole(const QWidget& root, const QStringList& keyTexts) {
    const std::vector<ShownText> shown = shownTexts(root);
    for (const QString& key : keyTexts) {
        bool found = false;
        for (const ShownText& item : shown)
            found = found || (item.text.contains(key.simplified()) && item.seen == item.place);
        EXPECT_TRUE(found) << "not in full view: " << key.toStdString();
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownText& a = shown[i];
        if (a.seen.isEmpty())
            continue;
        EXPECT_TRUE(a.whole) << "cut: " << a.text.toStdString();
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const ShownText& b = shown[j];
            if (b.seen.isEmpty() || a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                continue;
            EXPECT_FALSE(a.seen.intersects(b.seen))
                << "\"" << a.text.toStdString() << "\" (" << a.widget->objectName().toStdString()
                << ") covers \"" << b.text.toStdString() << "\" (" << b.widget->objectName().toStdString()
                << ")";
        }
    }
}

} // namespace quillby::test
