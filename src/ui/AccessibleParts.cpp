/*
 * Describes painted widgets, list rows and the controls inside rows to Qt's accessibility layer.
 * One factory chooses the description from an object's class or from dynamic properties set by the
 * hearAs functions, so a property must be in place before the description is built. Rows and row
 * parts have no QObject of their own: the interface above them makes them on demand, registers
 * them, keeps their ids and deletes them. They store only positions and look up the view, model
 * and parts again on each question, so a stale position reads as absent. Changes to the watched
 * model's rows discard the row descriptions made so far.
 */
#include "ui/AccessibleParts.h"

#include "ui/LazyList.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <memory>

namespace quillby {

namespace {

// Dynamic property names shared by the functions that set them and the factory and descriptions
// that read them.
const char* const selectableProperty = "quillbySelectableButton";
const char* const roleProperty = "quillbyAccessibleRole";
const char* const documentTextProperty = "quillbyDocumentText";

QStringList pressOnly() {
    return {QAccessibleActionInterface::pressAction()};
}

// The base is the plain widget description, which knows nothing of buttons, so the text, the
// checked state and the press are supplied here.
class SelectableButtonAccessible : public QAccessibleWidget {
public:
    explicit SelectableButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // An accessible name set on the widget wins; the button's own text is used only when there is
    // none.
    QString text(QAccessible::Text t) const override {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty())
            said = button()->text();
        return said;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The check state is moved over to selection: a checked button reports checkable and
        // checked as false, selectable and selected as true.
        state.checkable = false;
        state.checked = false;
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }

    // Press comes first and the widget's inherited actions stay available; doAction hands those on
    // to the base class.
    QStringList actionNames() const override { return pressOnly() + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A widget heard in a role of its own: a window, or a heading named by its text.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // An accessible name wins over a label's text; a widget that is not a QLabel and has no name
    // stays unnamed.
    QString text(QAccessible::Text t) const override {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                said = label->text();
        }
        return said;
    }
};

// A page of fixed text, read whole or piece by piece; nothing in it is selected or has a caret.
class DocumentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Document) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the result travels as void*, so it must already point at the text
        // interface's part of this object, which multiple inheritance places apart from the start.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The end is exclusive: text(2, 5) takes three characters, those at 2, 3 and 4.
    QString text(int start, int end) const override { return whole().mid(start, end - start); }
    // Repeated here because declaring text(int, int) hides the inherited overload of the same
    // name.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    int characterCount() const override { return int(whole().size()); }
    QRect characterRect(int) const override { return {}; }
    // No character has a known place on screen, so points match nothing and characterRect stays
    // empty.
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The page is one run without attributes: for ten characters and offset 3 the run is 0 to 10.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

private:
    // Read from the property on each call, so a new text set through hearAsDocument is heard
    // without rebuilding this description.
    QString whole() const { return widget()->property(documentTextProperty).toString(); }
};

// A part of a row, asked of the list afresh on each question, so that it follows the row's look.
class RowPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowPartAccessible(QAccessibleInterface* row, LazyListView* view, int rowNumber, int part)
        : row(row), view(view), rowNumber(rowNumber), part(part) {}

    // Turns false once the view is gone, the row number is past the model's end, or the list gives
    // the row too few parts.
    bool isValid() const override { return current().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const auto shown = current();
        return shown && t == QAccessible::Name ? shown->name : QString();
    }

    QRect rect() const override {
        const auto shown = current();
        if (!shown)
            return {};
        // The part's rectangle is in viewport coordinates, while accessibility works in screen
        // coordinates. A part that is present implies a live view.
        return QRect(view->viewport()->mapToGlobal(shown->rect.topLeft()), shown->rect.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const auto shown = current();
        state.invisible = !shown;
        state.disabled = !shown || !shown->enabled;
        state.selectable = true;
        state.selected = shown && shown->selected;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // Press is offered only by an enabled part that has a function to call. doAction tests this
    // again, as the part may have changed since the names were read.
    QStringList actionNames() const override {
        const auto shown = current();
        return shown && shown->enabled && shown->press ? pressOnly() : QStringList();
    }
    void doAction(const QString& action) override {
        // The function is called from this local copy, so it stays alive even if pressing makes
        // the list discard this description.
        if (const auto shown = current(); shown && action == pressAction() && shown->enabled && shown->press)
            shown->press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Fetches the row's parts anew and picks one by position. With part 2 and a row that now has
    // two parts, 2 >= 2 gives nothing.
    std::optional<RowPart> current() const {
        if (!view || !view->model() || rowNumber >= view->model()->rowCount())
            return std::nullopt;
        std::vector<RowPart> parts = view->rowParts(view->model()->index(rowNumber, 0));
        if (size_t(part) >= parts.size())
            return std::nullopt;
        return std::move(parts[size_t(part)]);
    }

    // Not owned. The row deletes its parts in its destructor, so this pointer holds for as long as
    // the part does.
    QAccessibleInterface* row;
    // Becomes null when the view is destroyed, which the methods test before using it.
    QPointer<LazyListView> view;
    int rowNumber;
    int part;
};

// One row in the model's first column, known by number only. The number is never adjusted when
// rows shift; ListAccessible discards the rows instead.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QAccessibleInterface* list, LazyListView* view, int rowNumber)
        : list(list), view(view), rowNumber(rowNumber) {}

    ~RowAccessible() override { forgetParts(); }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return list; }
    // Parts are tried in order, so the first wins where two overlap. Null means that no part lies
    // under the point.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessibleInterface* part = child(i); part && part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}

    int childCount() const override { return isValid() ? int(view->rowParts(index()).size()) : 0; }

    QAccessibleInterface* child(int at) const override {
        if (at < 0 || at >= childCount())
            return nullptr;
        // Parts are made in sequence so that a vector position equals the part number: child(2) on
        // an empty vector makes 0, 1 and 2. If the row later has fewer parts, the surplus stays
        // registered but the count test above keeps it from being returned.
        while (parts.size() <= size_t(at)) {
            auto* part =
                new RowPartAccessible(const_cast<RowAccessible*>(this), view, rowNumber, int(parts.size()));
            // Registration puts the interface in Qt's cache under an id; forgetParts must delete
            // it by that id.
            parts.push_back(QAccessible::registerAccessibleInterface(part));
        }
        return QAccessible::accessibleInterface(parts[size_t(at)]);
    }

    // Searches only parts already made by child, and creates none.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (QAccessible::accessibleInterface(parts[i]) == child)
                return int(i);
        }
        return -1;
    }

    QAccessible::Role role() const override {
        return pressable() ? QAccessible::ListItem : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid())
            return {};
        // The display text is used only when the model has no accessible text at all; a valid but
        // empty one is kept.
        const QVariant said = index().data(Qt::AccessibleTextRole);
        return said.isValid() ? said.toString() : index().data(Qt::DisplayRole).toString();
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect row = view->visualRect(index());
        return QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex at = index();
        state.focusable = pressable();
        state.focused = pressable() && view->hasFocus() && view->currentIndex() == at;
        state.selectable = pressable();
        state.selected = view->selectionModel() && view->selectionModel()->isSelected(at);
        // A row scrolled wholly out of the viewport still exists and is valid, but is reported as
        // invisible.
        state.invisible = !view->viewport()->rect().intersects(view->visualRect(at));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return pressable() ? pressOnly() : QStringList(); }
    void doAction(const QString& action) override {
        if (action == pressAction() && pressable())
            view->pressRow(index());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Gives an invalid index when the view or model is gone or the row no longer exists: row 5 of
    // a model cut to five rows fails as 5 >= 5.
    QModelIndex index() const {
        if (!view || !view->model() || rowNumber >= view->model()->rowCount())
            return {};
        return view->model()->index(rowNumber, 0);
    }
    // The model's enabled flag decides the role, the focusable and selectable states, and whether
    // Press is offered.
    bool pressable() const { return isValid() && (index().flags() & Qt::ItemIsEnabled); }

    void forgetParts() {
        for (const QAccessible::Id id : parts)
            QAccessible::deleteAccessibleInterface(id);
        parts.clear();
    }

    // Not owned. The list deletes its rows before it goes.
    QAccessibleInterface* list;
    QPointer<LazyListView> view;
    int rowNumber;
    mutable std::vector<QAccessible::Id> parts;
};

// The list, whose rows are made when asked for and forgotten whenever the rows change.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(LazyListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~ListAccessible() override {
        // The connected handlers capture this object, while their context is the view, which can
        // outlive it; they must be cut first.
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        forgetRows();
    }

    int childCount() const override { return model() ? model()->rowCount() : 0; }

    QAccessibleInterface* child(int at) const override {
        if (at < 0 || at >= childCount())
            return nullptr;
        // Watching starts before a row is made, so that a later change in the model can discard
        // it.
        watchModel();
        // An id of 0 marks a row not made yet. Asking an empty table for row 100 makes 101 slots
        // but only one description, which keeps long lists cheap.
        if (rows.size() <= size_t(at))
            rows.resize(size_t(at) + 1, 0);
        if (!rows[size_t(at)]) {
            auto* row = new RowAccessible(const_cast<ListAccessible*>(this), view(), at);
            rows[size_t(at)] = QAccessible::registerAccessibleInterface(row);
        }
        return QAccessible::accessibleInterface(rows[size_t(at)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] && QAccessible::accessibleInterface(rows[i]) == child)
                return int(i);
        }
        return -1;
    }

    // Gives a row only while the view has focus and a current index.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates, but indexAt expects viewport ones. The answer
        // is the row; its own childAt finds a part within it.
        const QPoint inside = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex at = view()->indexAt(inside);
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    LazyListView* view() const { return static_cast<LazyListView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }

    void watchModel() const {
        // The view's model can be replaced, so the connections are redone whenever it differs from
        // the one watched.
        if (watched == model())
            return;
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        connections.clear();
        watched = model();
        if (!watched)
            return;
        const auto forget = [this] { const_cast<ListAccessible*>(this)->forgetRows(); };
        // These two signals share one signature and can go through a loop; the others differ in
        // type and are connected one by one.
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connections.push_back(QObject::connect(watched, signal, view(), forget));
        connections.push_back(QObject::connect(watched, &QAbstractItemModel::rowsMoved, view(), forget));
        connections.push_back(QObject::connect(watched, &QAbstractItemModel::modelReset, view(), forget));
        connections.push_back(QObject::connect(watched, &QAbstractItemModel::layoutChanged, view(), forget));
    }

    // Deleting a row also deletes its parts, through its destructor. Empty slots are skipped, and
    // the next call to child starts from an empty table.
    void forgetRows() {
        for (const QAccessible::Id id : rows) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
        rows.clear();
    }

    mutable std::vector<QAccessible::Id> rows;
    mutable QPointer<QAbstractItemModel> watched;
    mutable std::vector<QMetaObject::Connection> connections;
};

// The class name is ignored, since the casts recognise derived classes too. Order decides: a list
// comes before any property, and document text before a role. Null leaves the object to Qt's other
// factories.
QAccessibleInterface* paintedParts(const QString&, QObject* object) {
    if (auto* view = qobject_cast<LazyListView*>(object))
        return new ListAccessible(view);
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget->property(documentTextProperty).isValid())
            return new DocumentAccessible(widget);
        if (const QVariant role = widget->property(roleProperty); role.isValid())
            return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    }
    // An unset property reads as false, so ordinary buttons fall through.
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && button->property(selectableProperty).toBool())
        return new SelectableButtonAccessible(button);
    return nullptr;
}

} // namespace

void installPaintedAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(paintedParts);
        return true;
    }();
    (void)installed;
}

// Unlike describeAfresh, this drops no description made earlier, so the property must be set
// before one is built.
void hearAsSelectableButton(QAbstractButton& button) {
    installPaintedAccessibility();
    button.setProperty(selectableProperty, true);
}

namespace {

// The platform describes a widget once: a description made before is dropped, to be made again.
void describeAfresh(QWidget& widget, const char* property, const QVariant& value) {
    // The factory and the property must both be in place before the query below, which builds a
    // description if none exists. One built now is already of the right class and is kept; an
    // older plain one is deleted, and the next query makes its replacement.
    installPaintedAccessibility();
    widget.setProperty(property, value);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made && !dynamic_cast<RoleAccessible*>(made) && !dynamic_cast<DocumentAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void hearAsWindow(QWidget& window) {
    // The role is stored as an int, which paintedParts casts back.
    describeAfresh(window, roleProperty, int(QAccessible::Window));
}

void hearAsHeading(QWidget& title) {
    describeAfresh(title, roleProperty, int(QAccessible::Heading));
}

void hearAsDocument(QWidget& page, const QString& name, const QString& text) {
    // Setting the name can itself cause a plain description to be built, so describeAfresh comes
    // afterwards to replace it.
    page.setAccessibleName(name);
    describeAfresh(page, documentTextProperty, text);
}

} // namespace quillby
