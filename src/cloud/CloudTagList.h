#pragma once

#include "cloud/CloudChoice.h"
#include "cloud/TagRowLook.h"
#include "cloud/TagTree.h"
#include "ui/AccessibleParts.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSettings;

namespace quillby {

class LazyListView;
class TagRowsModel;
class SegmentButton;

// Bear's tags as a tree, or the Sync and Excluded entries as flat lists, under a search field, each row
// with its Sync and Exclude buttons. Everything is worked out again on each redraw from what `source`
// gives; a click on a mark goes to `source.setMark` and shows when the source tells of its new choice.
// Main thread only.
class CloudTagList : public QWidget {
    Q_OBJECT

public:
    struct Source {
        std::function<QStringList()> tags;
        std::function<CloudChoice()> choice;
        // Starts setting the mark and returns at once.
        std::function<void(const QString& path, std::optional<CloudMark> mark)> setMark;
    };

    // `defaults` holds "cloudTagsOpen", the open branches.
    CloudTagList(Source source, std::shared_ptr<QSettings> defaults, QWidget* parent = nullptr);
    ~CloudTagList() override;

    static inline const QString openKey = QStringLiteral("cloudTagsOpen");

    // What the source holds changed: the rows are made again.
    void refresh();

    QSet<QString> openSet() const;
    void toggleOpen(const QString& path);
    bool isSearching() const;
    std::vector<TagRow> rows() const;
    void tapMark(const QString& path, bool on, CloudMark kind);
    TagView showing() const { return shown; }

    // The look of the row of a path as drawn now; none when no row has that path.
    std::optional<TagRowLook> lookOf(const QString& path) const;
    QLineEdit& searchField() const { return *search; }
    LazyListView& list() const { return *listView; }
    QAbstractButton& segment(TagView which) const;
    // Where in the list's viewport a row's part is drawn: its chevron, Sync slot or Exclude slot.
    enum class Part { chevron, sync, exclude };
    QRect partRect(const QString& path, Part part) const;

    // The keys of the current row besides the list's own: Return, Right and Left open and close it; Space
    // and S are its Sync button, E its Exclude button. The line under the list names them.
    static constexpr Qt::Key syncKey = Qt::Key_S;
    static constexpr Qt::Key excludeKey = Qt::Key_E;
    static inline const QString keysText =
        QStringLiteral("Keys on a tag: Space or S for Sync, E for Exclude, Return to open it.");
    QLabel& keysLine() const { return *keys; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(TagView which);
    // The chevron, Sync and Exclude buttons of a row, for assistive technology.
    std::vector<RowPart> rowParts(const QModelIndex& index) const;
    // The row at an index with its look as drawn now.
    std::optional<std::pair<TagRow, TagRowLook>> shownRow(const QModelIndex& index) const;
    void clickRow(const QModelIndex& index, const QPoint& position);
    // A key on a row: a step in (+1) or out (-1), none for Return and Space, which toggle.
    void openByKey(const QModelIndex& index, std::optional<int> direction);
    void tapByKey(const QModelIndex& index, CloudMark kind);
    void applyColours();

    // The tree of the tags it was sorted from, kept until the source gives other tags.
    const SortedTagTree& treeOf(const QStringList& tags) const;

    Source source;
    std::shared_ptr<QSettings> defaults;
    mutable QStringList treeTags;
    mutable std::optional<SortedTagTree> tree;
    TagView shown = TagView::all;
    QLineEdit* search;
    std::vector<SegmentButton*> segments;
    LazyListView* listView;
    QLabel* keys;
    TagRowsModel* model;
};

} // namespace quillby
