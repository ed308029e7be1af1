/*
 * Draws and drives a searchable list of tags in three views, where each row can be opened and
 * marked. A change of search text, view or open branch ends in refresh(), which builds the rows
 * from the source, the stored open branches and the search text, and hands them to the model. The
 * model holds only those rows; how a row looks is computed by lookOf() each time it is painted,
 * clicked, reached by key or described to assistive technology, so all four agree. Drawing and hit
 * testing also share one row geometry. Marks go out through the source and are not kept here,
 * while open branches live in the settings.
 */
#include "cloud/CloudTagList.h"

#include "cloud/CloudLook.h"
#include "ui/LazyList.h"
#include "ui/Symbols.h"
#include "ui/ViewLook.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quillby {

namespace {

// Both the model's size hint and the delegate's use this one height, so rows are uniform.
constexpr int rowHeight = 32;
constexpr int indentPerDepth = 22;
constexpr int chevronWidth = 14;
constexpr int itemSpacing = 8;
constexpr int slotWidth = 64;
constexpr int minimumGap = 4;
constexpr double cornerRadius = 5;

// Fills the second parameter of RowListModel with nothing, since no look is stored with a row.
struct NoCache {};

// The delegate passes a row's dimmed state as `struck`, so a dimmed name is both struck through
// and drawn in the secondary colour.
QFont nameFont(bool bold, bool struck) {
    QFont font = viewFont(bold ? FontWeight::demiBold : FontWeight::regular, 14);
    font.setStrikeOut(struck);
    return font;
}

QFont smallFont(bool bold) {
    return viewFont(bold ? FontWeight::demiBold : FontWeight::regular, 13);
}

// The rows' places in a row rectangle, after the row's indentation.
struct RowGeometry {
    QRect chevron;
    QRect text; // name and count
    QRect sync;
    QRect exclude;

    // Works inwards from both edges: the two slots hang from the right edge whatever the depth,
    // and the name takes what is left. For a row 400 wide starting at 0, depth 2 with a chevron:
    // Exclude starts at 336, Sync at 264, the chevron at 44, the text at 66 with a width of 264 -
    // 4 - 66 = 194.
    RowGeometry(const QRect& row, int depth, bool withChevron) {
        const int left = row.left() + depth * indentPerDepth;
        // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge
        // itself; the same goes for the chevron below.
        const int right = row.right() + 1;
        exclude = QRect(right - slotWidth, row.top(), slotWidth, row.height());
        sync = QRect(exclude.left() - itemSpacing - slotWidth, row.top(), slotWidth, row.height());
        chevron = QRect(left, row.top(), withChevron ? chevronWidth : 0, row.height());
        const int textLeft = withChevron ? chevron.right() + 1 + itemSpacing : left;
        // A deep row in a narrow list could leave less than nothing for the text; the width then
        // stops at 0 instead of going negative.
        text = QRect(textLeft, row.top(), std::max(0, sync.left() - minimumGap - textLeft), row.height());
    }
};

} // namespace

class TagRowsModel : public RowListModel<TagRow, NoCache> {
public:
    using RowListModel::RowListModel;

    // Gives the full path as text, while the delegate paints the shorter name from the row's look.
    // Roles not handled here get an empty value.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row(index.row()).path;
        if (role == Qt::SizeHintRole)
            return QSize(0, rowHeight);
        return {};
    }

protected:
    // The path alone identifies a row: one whose other details changed still counts as the same
    // item.
    bool sameItem(const TagRow& a, const TagRow& b) const override { return a.path == b.path; }
};

// A segment of the bar: its text on a filled rounded rectangle when selected, plain otherwise. Checked
// while selected, and heard as a button that is selected then.
class SegmentButton : public QAbstractButton {
public:
    explicit SegmentButton(QWidget* parent) : QAbstractButton(parent) {
        // First, before any change makes the platform describe the button as it would a check box.
        hearAsSelectableButton(*this);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // refresh() calls this on every run, also for each letter typed in the search field, so an
    // unchanged label returns early and causes no new layout or repaint.
    void setLabel(const QString& label) {
        if (label == text())
            return;
        setText(label);
        setAccessibleName(label);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        // Measured in the bold font even when the segment is not selected, so that selecting it,
        // which turns the text bold, does not change its width and shift its neighbours.
        const QFontMetrics metrics(smallFont(true));
        return QSize(metrics.horizontalAdvance(text()) + 20 + 2 * focusRoom,
                     metrics.height() + 6 + 2 * focusRoom);
    }

protected:
    // The selection is the list's to set, not the click's.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Palette::secondaryText.current();
        // The filled shape stays inside the focus room that sizeHint() added, which leaves the
        // outer band free for the focus ring.
        const QRect body = rect().marginsRemoved(QMargins(focusRoom, focusRoom, focusRoom, focusRoom));
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(body), cornerRadius, cornerRadius);
            painter.fillPath(shape, secondary);
        }
        painter.setFont(smallFont(isChecked()));
        painter.setPen(isChecked() ? QColor(Qt::white) : secondary);
        painter.drawText(body, Qt::AlignCenter, text());
        if (hasFocus())
            drawFocusRing(painter, QRectF(rect()));
    }
};

namespace {

// Draws one slot either as plain text or as a button. A slot with text has no button at all, and
// the click, key and accessibility code skip it by the same test.
void drawMarkSlot(QPainter& painter, const QRect& slot, const TagRowLook::Slot& look, bool isSync) {
    const QColor secondary = Palette::secondaryText.current();
    if (look.text) {
        painter.setFont(smallFont(false));
        painter.setPen(secondary);
        painter.drawText(slot, Qt::AlignCenter, *look.text);
        return;
    }
    // The opacity must not reach what is painted next, the other slot and the row's bottom line,
    // so it is set between save and restore.
    painter.save();
    painter.setOpacity(look.opacity);
    const QFont font = smallFont(look.on);
    const int height = QFontMetrics(font).height() + 6;
    // center() of an even height rounds down, so one is added to reach the true middle. In a row
    // from 0 to 32 it gives 15, and a button 23 high then starts at 16 - 11.5 = 4.5.
    const QRectF button(slot.left(), slot.center().y() + 1 - height / 2.0, slot.width(), height);
    if (look.on) {
        QPainterPath shape;
        shape.addRoundedRect(button, cornerRadius, cornerRadius);
        painter.fillPath(shape, isSync ? Palette::accent.current() : secondary);
    }
    painter.setFont(font);
    painter.setPen(look.on ? QColor(Qt::white) : secondary);
    painter.drawText(button, Qt::AlignCenter, isSync ? QStringLiteral("Sync") : QStringLiteral("Exclude"));
    painter.restore();
}

} // namespace

// Draws each row from its look, worked out afresh at every paint.
class TagRowDelegate : public QStyledItemDelegate {
public:
    // Keeps references, not copies, so the list and the model must both be alive whenever a row is
    // painted.
    TagRowDelegate(const CloudTagList& list, const TagRowsModel& rows, QObject* parent)
        : QStyledItemDelegate(parent), list(list), rows(rows) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(0, rowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TagRow& row = rows.row(index.row());
        // The look is found by path, not by index. A row without one is left blank.
        const std::optional<TagRowLook> found = list.lookOf(row.path);
        if (!found)
            return;
        const TagRowLook& look = *found;
        const RowGeometry places(option.rect, row.depth, look.chevronShown);
        const QColor secondary = Palette::secondaryText.current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (look.chevronShown && look.chevronVisible) {
            const QRectF mark(places.chevron.center().x() + 0.5 - 5, places.chevron.center().y() + 0.5 - 5,
                              10, 10);
            drawSymbol(*painter,
                       look.chevronDown ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                       mark, secondary);
        }
        // The name comes first: the count gets only the room the whole name leaves.
        const QFont font = nameFont(look.nameBold, look.dimmed);
        const QFontMetrics metrics(font);
        const QString name = metrics.elidedText(look.name, Qt::ElideMiddle, places.text.width());
        // The name's own width, not the room's, decides where the count starts. With 194 of room
        // from 66 and a name 120 wide, the count starts at 66 + 120 + 8 = 194 and has 66 left. A
        // name that fills the room pushes that start past the right edge, and no count is drawn.
        const int nameWidth = std::min(metrics.horizontalAdvance(name), places.text.width());
        painter->setFont(font);
        painter->setPen(look.dimmed ? secondary : Palette::text.current());
        painter->drawText(QRect(places.text.left(), places.text.top(), nameWidth + 1, places.text.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        const int countLeft = places.text.left() + nameWidth + itemSpacing;
        if (look.count && countLeft < places.text.right()) {
            const QFont countFont = smallFont(false);
            const QRect room(countLeft, places.text.top(), places.text.right() + 1 - countLeft,
                             places.text.height());
            painter->setFont(countFont);
            painter->setPen(secondary);
            painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(countFont).elidedText(*look.count, Qt::ElideRight, room.width()));
        }
        drawMarkSlot(*painter, places.sync, look.sync, true);
        drawMarkSlot(*painter, places.exclude, look.exclude, false);
        drawBottomLine(*painter, QRectF(option.rect), Palette::border.current());
        painter->restore();
    }

private:
    const CloudTagList& list;
    const TagRowsModel& rows;
};

// All widgets must exist before the closing applyColours() and refresh(), which use the segments,
// the list and the model.
CloudTagList::CloudTagList(Source from, std::shared_ptr<QSettings> settings, QWidget* parent)
    : QWidget(parent), source(std::move(from)), defaults(std::move(settings)), search(new QLineEdit(this)),
      listView(new LazyListView(this)), model(new TagRowsModel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    search->setPlaceholderText(QStringLiteral("Search tags"));
    search->setAccessibleName(QStringLiteral("Search tags"));
    search->setFont(viewFont(FontWeight::regular, 14));
    column->addWidget(search);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    // The segments' focus room stands for part of the space between them.
    bar->setSpacing(6 - focusRoom);
    // The order here fixes the indices: segment() and refresh() convert between TagView and a
    // position in `segments`, so the views must be numbered from 0 in this same order.
    for (const TagView which : {TagView::all, TagView::sync, TagView::excluded}) {
        auto* button = new SegmentButton(this);
        connect(button, &QAbstractButton::clicked, this, [this, which] { show(which); });
        segments.push_back(button);
        bar->addWidget(button, 0, Qt::AlignVCenter);
    }
    bar->addStretch(1);
    column->addLayout(bar);

    listView->setModel(model);
    listView->setAccessibleName(QStringLiteral("Tags"));
    listView->setItemDelegate(new TagRowDelegate(*this, *model, listView));
    listView->setRowParts([this](const QModelIndex& index) { return rowParts(index); });
    listView->setMinimumHeight(200);
    column->addWidget(listView, 1);
    keys = cloudLabel(keysText, FontWeight::regular, 13, Palette::secondaryText, true, this);
    listView->setAccessibleDescription(keysText);
    column->addWidget(keys);

    connect(search, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(listView, &LazyListView::rowClicked, this, &CloudTagList::clickRow);
    // A press without a direction toggles the branch, while a step carries its direction and may
    // change nothing.
    connect(listView, &LazyListView::rowPressed, this,
            [this](const QModelIndex& index) { openByKey(index, std::nullopt); });
    connect(listView, &LazyListView::rowStepped, this, &CloudTagList::openByKey);
    // The filter sees the list's key presses before the list does, which lets this class take the
    // mark keys for itself.
    listView->installEventFilter(this);
    // Tab follows the column: the field, the segments, the rows.
    QWidget* before = search;
    for (QWidget* next : {static_cast<QWidget*>(segments[0]), static_cast<QWidget*>(segments[1]),
                          static_cast<QWidget*>(segments[2]), static_cast<QWidget*>(listView)}) {
        QWidget::setTabOrder(before, next);
        before = next;
    }
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this,
            [this] { applyColours(); });
    applyColours();
    refresh();
}

CloudTagList::~CloudTagList() = default;

// Read from the settings at each call and not cached, so there is no second copy to keep in step.
QSet<QString> CloudTagList::openSet() const {
    const QVariant stored = defaults->value(openKey);
    // Anything but text, as another version might have left, reads as no open branch.
    return openTagsSet(stored.typeId() == QMetaType::QString ? stored.toString() : QString());
}

void CloudTagList::toggleOpen(const QString& path) {
    QSet<QString> open = openSet();
    // remove() tells whether the path was there: an open branch is closed by it, and a closed one
    // is inserted instead.
    if (!open.remove(path))
        open.insert(path);
    defaults->setValue(openKey, openTagsText(open));
    refresh();
}

bool CloudTagList::isSearching() const {
    return isSearchingTags(search->text());
}

std::vector<TagRow> CloudTagList::rows() const {
    const CloudChoice choice = source.choice();
    switch (shown) {
    case TagView::all:
        // The marked entries join the source's own tags, so a marked path that is not among those
        // tags is still handed to the tree.
        return treeOf(source.tags() + choice.sync + choice.exclude).rows(openSet(), search->text());
    case TagView::sync:
        return flatTagRows(choice.sync, search->text());
    case TagView::excluded:
        return flatTagRows(choice.exclude, search->text());
    }
    return {};
}

// Sorts again only when the list of tags differs from the last one, so typing in the search field
// or opening a branch reuses the tree. The returned reference holds until a call with other tags
// replaces the tree.
const SortedTagTree& CloudTagList::treeOf(const QStringList& tags) const {
    if (!tree || tags != treeTags) {
        tree.emplace(tags);
        treeTags = tags;
    }
    return *tree;
}

void CloudTagList::tapMark(const QString& path, bool on, CloudMark kind) {
    // `on` is the state the caller saw when the mark was tapped, and the new mark is derived from
    // it.
    source.setMark(path, markAfterTap(on, kind));
}

std::optional<TagRowLook> CloudTagList::lookOf(const QString& path) const {
    // Searches the rows the model holds now, not a fresh rows(), while the choice, the open
    // branches and the search state are read anew.
    for (const TagRow& row : model->rows()) {
        if (row.path == path)
            return tagRowLook(row, source.choice(), openSet(), isSearching(), shown);
    }
    return std::nullopt;
}

QAbstractButton& CloudTagList::segment(TagView which) const {
    return *segments[size_t(which)];
}

QRect CloudTagList::partRect(const QString& path, Part part) const {
    for (int i = 0; i < model->rowCount(); ++i) {
        const TagRow& row = model->row(i);
        if (row.path != path)
            continue;
        // Uses the same geometry as the painting, with the list's current scroll position included
        // through visualRect(). A path with no row gives an empty rectangle.
        const RowGeometry places(listView->visualRect(model->index(i)), row.depth, shown == TagView::all);
        switch (part) {
        case Part::chevron:
            return places.chevron;
        case Part::sync:
            return places.sync;
        case Part::exclude:
            return places.exclude;
        }
    }
    return {};
}

void CloudTagList::refresh() {
    const CloudChoice choice = source.choice();
    segments[0]->setLabel(QStringLiteral("All"));
    // Counted with an empty search text, so the numbers on the segments do not shrink while a
    // search narrows the rows.
    segments[1]->setLabel(QStringLiteral("Sync ") + QString::number(flatTagRows(choice.sync, {}).size()));
    segments[2]->setLabel(QStringLiteral("Excluded ") +
                          QString::number(flatTagRows(choice.exclude, {}).size()));
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i]->setChecked(TagView(i) == shown);
    model->setRows(rows());
    // A changed mark can leave the rows themselves equal, since marks are part of the look and not
    // of the row. The repaint is therefore asked for every time.
    listView->viewport()->update();
}

void CloudTagList::show(TagView which) {
    shown = which;
    refresh();
}

// Returns copies of the row and its look. Callers go on to toggle a branch or set a mark, which
// may replace the model's rows, and a reference into them could dangle.
std::optional<std::pair<TagRow, TagRowLook>> CloudTagList::shownRow(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model->rowCount())
        return std::nullopt;
    const TagRow& row = model->row(index.row());
    const std::optional<TagRowLook> look = lookOf(row.path);
    if (!look)
        return std::nullopt;
    return std::pair(row, *look);
}

void CloudTagList::clickRow(const QModelIndex& index, const QPoint& position) {
    const auto shown = shownRow(index);
    if (!shown)
        return;
    const auto& [row, look] = *shown;
    const RowGeometry places(listView->visualRect(index), row.depth, look.chevronShown);
    // The chevron is tested first and ends the click. A click on the name or the count matches no
    // part and does nothing here.
    if (look.chevronShown && look.chevronEnabled && places.chevron.contains(position)) {
        toggleOpen(row.path);
        return;
    }
    const auto tapSlot = [&](const QRect& slot, const TagRowLook::Slot& state, CloudMark kind) {
        // False means the slot did not take the click, and then the Exclude slot is tried. A click
        // on a disabled Sync button falls through too, but lies outside the Exclude slot and so
        // has no effect.
        if (state.text || !state.enabled || !slot.contains(position))
            return false;
        tapMark(row.path, state.on, kind);
        return true;
    };
    if (!tapSlot(places.sync, look.sync, CloudMark::sync))
        tapSlot(places.exclude, look.exclude, CloudMark::exclude);
}

// Offers the parts that are drawn as controls, each with an action that does what a click on it
// would do. A disabled button is still listed, marked as disabled.
std::vector<RowPart> CloudTagList::rowParts(const QModelIndex& index) const {
    const auto shown = shownRow(index);
    if (!shown)
        return {};
    const auto& [row, look] = *shown;
    std::vector<RowPart> parts;
    // The actions may run after this method has returned, so they capture the path and the mark's
    // state by value. The const_cast is needed because the method is const while the actions
    // change the list.
    const QString path = row.path;
    if (look.chevronShown && look.chevronVisible)
        parts.push_back({look.chevronName, false, look.chevronEnabled, partRect(path, Part::chevron),
                         [this, path] { const_cast<CloudTagList*>(this)->toggleOpen(path); }});
    const auto addSlot = [&](const TagRowLook::Slot& slot, CloudMark kind, Part part) {
        if (!slot.text)
            parts.push_back({slot.accessibleName, slot.on, slot.enabled, partRect(path, part),
                             [this, path, on = slot.on, kind] {
                                 const_cast<CloudTagList*>(this)->tapMark(path, on, kind);
                             }});
    };
    addSlot(look.sync, CloudMark::sync, Part::sync);
    addSlot(look.exclude, CloudMark::exclude, Part::exclude);
    return parts;
}

void CloudTagList::openByKey(const QModelIndex& index, std::optional<int> direction) {
    const auto shown = shownRow(index);
    if (!shown || !shown->second.chevronShown || !shown->second.chevronEnabled)
        return;
    const QString& path = shown->first.path;
    // With a direction, toggles only if the branch is not yet in the wanted state. Open and +1
    // gives true != true, so nothing happens; open and -1 gives true != false, so it closes;
    // closed and -1 again does nothing.
    if (!direction || openSet().contains(path) != (*direction > 0))
        toggleOpen(path);
}

void CloudTagList::tapByKey(const QModelIndex& index, CloudMark kind) {
    const auto shown = shownRow(index);
    if (!shown)
        return;
    const TagRowLook::Slot& slot = kind == CloudMark::sync ? shown->second.sync : shown->second.exclude;
    // The same conditions as for a click: a slot showing text or a disabled one ignores the key.
    if (!slot.text && slot.enabled)
        tapMark(shown->first.path, slot.on, kind);
}

bool CloudTagList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool sync = key->key() == syncKey || key->key() == Qt::Key_Space;
        // Only the bare keys count, so a combination such as Ctrl+S goes on to the usual handling.
        // A bare mark key is consumed even when no row is current or its slot is disabled, and
        // does not reach the list.
        if (key->modifiers() == Qt::NoModifier && (sync || key->key() == excludeKey)) {
            tapByKey(listView->currentIndex(), sync ? CloudMark::sync : CloudMark::exclude);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CloudTagList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The delegate reads its colours while painting, so a repaint is enough to pick up the new
    // ones.
    if (event->type() == QEvent::PaletteChange)
        listView->viewport()->update();
}

void CloudTagList::applyColours() {
    const QColor text = Palette::text.current();
    // The style sheet holds the colours as fixed text, so it has to be written again when the
    // appearance changes. The segments and rows look their colours up when painted and need only
    // an update.
    search->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 4px 6px;"
                       " background: %2; color: %3; }")
            .arg(Palette::border.current().name(), Palette::background.current().name(), text.name()));
    listView->setBackground(Palette::background.current());
    for (SegmentButton* button : segments)
        button->update();
    listView->viewport()->update();
}

} // namespace quillby
