#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace quillby {

// What assistive technology is told of the painted controls, which the platform's own accessibility cannot
// see into. Main thread only, as the widgets they describe.

// A checkable painted button that picks one of several (a place, a segment): heard as a button that is
// selected while checked, not as a check box, with a Press action. To be called first in the button's
// constructor: the platform describes a widget once, as soon as anything about it changes.
void hearAsSelectableButton(QAbstractButton& button);

// A top-level window: heard as a window, not as a plain area. To be called first in its constructor.
void hearAsWindow(QWidget& window);

// The title of a page or of a part of it: heard as a heading named by its text (a label's text, or the
// widget's accessible name).
void hearAsHeading(QWidget& title);

// A scrolling page of fixed text: heard as a document with the name given, whose text is the page's text.
void hearAsDocument(QWidget& page, const QString& name, const QString& text);

// A control painted inside a list's row (a row's chevron or mark button): heard as a button of the row.
struct RowPart {
    QString name;
    bool selected = false;
    bool enabled = true;
    QRect rect; // in the list's viewport
    std::function<void()> press;
};

// Makes the lazily drawn lists heard as lists of rows that are buttons: each row named by its accessible
// text, focused when it is the current row of a focused list, selected when selected, with a Press action
// and the parts the list gives it as buttons; rows that are no buttons are plain text. Also hears the
// buttons above as selectable. Installed once, by the first list or button.
void installPaintedAccessibility();

} // namespace quillby
