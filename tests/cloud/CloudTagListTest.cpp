#include "cloud/CloudTagList.h"

#include "support/TempHome.h"
#include "support/ViewActions.h"
#include "ui/LazyList.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using namespace test;
using Call = std::pair<QString, std::optional<CloudMark>>;

// What the list reads and calls, held here; `publish` stands for the model telling of a change.
struct FakeChoices {
    QStringList tags;
    CloudChoice choice;
    std::vector<Call> calls;

    // The callbacks capture this object, so it must outlive the list that uses them. Calls are
    // recorded but leave the choice as it was, which keeps the cases of a table independent of
    // each other.
    CloudTagList::Source source() {
        return {
            [this] { return tags; }, [this] { return choice; },
            [this](const QString& path, std::optional<CloudMark> mark) { calls.emplace_back(path, mark); }};
    }
};

class CloudTagListTest : public ::testing::Test {
protected:
    void SetUp() override { defaults->clear(); }

    // Calling this again builds a new list on the same settings, which is how a test has stored
    // values read at construction.
    CloudTagList& make(QSize size = QSize(400, 420)) {
        list = std::make_unique<CloudTagList>(fake.source(), defaults);
        showActive(*list, size);
        return *list;
    }

    QStringList shownPaths() const {
        QStringList paths;
        for (const TagRow& row : list->rows())
            paths.push_back(row.path);
        return paths;
    }

    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // list. A failed ASSERT leaves just this helper; the calling test goes on.
    void clickPart(const QString& path, CloudTagList::Part part) {
        const QRect where = list->partRect(path, part);
        ASSERT_TRUE(where.isValid()) << path.toStdString();
        click(*list->list().viewport(), where.center());
        settle();
    }

    QString segmentLabel(TagView which) const { return list->segment(which).text(); }

    TempHome home;
    // Declared after the temporary home, because the initializer asks it for the path, and before
    // the list, which shares these settings.
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(home.file(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    FakeChoices fake;
    std::unique_ptr<CloudTagList> list;
};

TEST_F(CloudTagListTest, ChevronsStoreTheOpenBranchesAndClosingKeepsThoseBelow) {
    fake.tags = {"Work/Projects/Q1", "Home"};
    make();
    EXPECT_EQ(shownPaths(), (QStringList{"home", "work"}));

    clickPart("work", CloudTagList::Part::chevron);
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "work");
    clickPart("work/projects", CloudTagList::Part::chevron);
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "work\nwork/projects");
    EXPECT_EQ(shownPaths(), (QStringList{"home", "work", "work/projects", "work/projects/q1"}));

    clickPart("work", CloudTagList::Part::chevron);
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "work/projects");
    EXPECT_EQ(shownPaths(), (QStringList{"home", "work"}));
    // A leaf's invisible chevron takes no click.
    clickPart("home", CloudTagList::Part::chevron);
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "work/projects");

    // While searching the chevrons are down and take no click.
    list->searchField().setText("proj");
    settle();
    EXPECT_TRUE(list->lookOf("work")->chevronDown);
    clickPart("work", CloudTagList::Part::chevron);
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "work/projects");

    // "#" alone is no search: the closed branch shows closed, and opens.
    list->searchField().setText(" # ");
    settle();
    EXPECT_EQ(shownPaths(), (QStringList{"home", "work"}));
    EXPECT_FALSE(list->isSearching());
    EXPECT_FALSE(list->lookOf("work")->chevronDown);
    clickPart("work", CloudTagList::Part::chevron);
    EXPECT_EQ(shownPaths(), (QStringList{"home", "work", "work/projects", "work/projects/q1"}));
}

TEST_F(CloudTagListTest, TheKeysOpenCloseAndMarkTheCurrentRow) {
    fake.tags = {"Work/Projects/Q1", "Home"};
    fake.choice = {{}, {"home"}};
    make();
    list->list().setFocus(Qt::TabFocusReason);
    settle();
    const auto current = [&] { return list->rows()[size_t(list->list().currentIndex().row())].path; };
    EXPECT_EQ(current(), "home");
    const QStringList closed{"home", "work"};
    const QStringList open{"home", "work", "work/projects"};
    const struct {
        int key;
        QString current;
        QStringList shown;
        std::vector<Call> calls;
    } steps[] = {
        {Qt::Key_Right, "home", closed, {}}, // a leaf has nothing to open
        {Qt::Key_E, "home", closed, {{"home", std::nullopt}}},
        {Qt::Key_Down, "work", closed, {}},
        {Qt::Key_Right, "work", open, {}},
        {Qt::Key_Right, "work", open, {}},
        {Qt::Key_Down, "work/projects", open, {}},
        {Qt::Key_Left, "work/projects", open, {}}, // closed already
        {Qt::Key_S, "work/projects", open, {{"work/projects", CloudMark::sync}}},
        {Qt::Key_Up, "work", open, {}},
        {Qt::Key_Left, "work", closed, {}},
        {Qt::Key_Return, "work", open, {}},
        {Qt::Key_Return, "work", closed, {}},
        {Qt::Key_Space, "work", closed, {{"work", CloudMark::sync}}},
        {Qt::Key_E, "work", closed, {{"work", CloudMark::exclude}}},
    };
    for (const auto& step : steps) {
        fake.calls.clear();
        press(list->list(), step.key);
        settle();
        EXPECT_EQ(current(), step.current) << step.key;
        EXPECT_EQ(shownPaths(), step.shown) << step.key;
        EXPECT_EQ(fake.calls, step.calls) << step.key;
    }
}

TEST_F(CloudTagListTest, SpaceSwitchesSyncAndTheLineUnderTheListNamesTheKeys) {
    fake.tags = {"Home", "Work"};
    fake.choice = {{"work"}, {}};
    make();
    EXPECT_TRUE(list->keysLine().isVisible());
    EXPECT_EQ(list->keysLine().text(),
              "Keys on a tag: Space or S for Sync, E for Exclude, Return to open it.");
    LazyListView& rows = list->list();
    rows.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&rows, Qt::Key_Space);
    QTest::keyClick(&rows, Qt::Key_Down);
    QTest::keyClick(&rows, Qt::Key_Space);
    QTest::keyClick(&rows, Qt::Key_E);
    EXPECT_EQ(
        fake.calls,
        (std::vector<Call>{{"home", CloudMark::sync}, {"work", std::nullopt}, {"work", CloudMark::exclude}}));
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&rows);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Description), CloudTagList::keysText) << "heard on the list too";
}

TEST_F(CloudTagListTest, EachRowsButtonsAreHeardByTheirLabelsAndStates) {
    fake.tags = {"Work/Projects", "Old/kept"};
    fake.choice = {{"work"}, {"old"}};
    defaults->setValue(CloudTagList::openKey, QStringLiteral("old"));
    make();
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&list->list());
    EXPECT_EQ(heard->text(QAccessible::Name), "Tags");
    const auto partsOf = [&](int row) {
        std::vector<std::tuple<QString, bool, bool>> parts;
        QAccessibleInterface* shown = heard->child(row);
        for (int i = 0; i < shown->childCount(); ++i) {
            QAccessibleInterface* part = shown->child(i);
            EXPECT_EQ(part->role(), QAccessible::Button);
            parts.emplace_back(part->text(QAccessible::Name), part->state().selected, part->state().disabled);
        }
        return parts;
    };
    using Parts = std::vector<std::tuple<QString, bool, bool>>;
    ASSERT_EQ(shownPaths(), (QStringList{"old", "old/kept", "work"}));
    EXPECT_EQ(
        partsOf(0),
        (Parts{{"Close #old", false, false}, {"Sync #old", false, false}, {"Exclude #old", true, false}}));
    // Under an excluded tag: no chevron, Sync disabled, and "Excluded" is no button.
    EXPECT_EQ(partsOf(1), (Parts{{"Sync #old/kept", false, true}}));
    EXPECT_EQ(
        partsOf(2),
        (Parts{{"Open #work", false, false}, {"Sync #work", true, false}, {"Exclude #work", false, false}}));

    heard->child(2)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(shownPaths(), (QStringList{"old", "old/kept", "work", "work/projects"}));
    heard->child(2)->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(fake.calls, (std::vector<Call>{{"work", CloudMark::exclude}}));
}

TEST_F(CloudTagListTest, TabGoesDownTheColumnAndTheSegmentsAreHeardAsSelectedButtons) {
    make();
    list->searchField().setFocus();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        press(*QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        order << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(order, (QStringList{"All", "Sync 0", "Excluded 0", "Tags"}));
    QAccessibleInterface* all = QAccessible::queryAccessibleInterface(&list->segment(TagView::all));
    EXPECT_EQ(all->role(), QAccessible::Button);
    EXPECT_TRUE(all->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&list->segment(TagView::sync))->state().selected);
}

TEST_F(CloudTagListTest, StoredOpenTagsOfAnyShapeAreReadSafely) {
    fake.tags = {"a/b/c"};
    struct Case {
        const char* why;
        QVariant stored;
        QStringList rows;
    };
    // In the first two cases "a" is read as open, which shows "a/b"; "a/b" is not open itself, so
    // "a/b/c" has no row. In the last two no stored value names an existing tag, so the tree is
    // closed.
    const std::vector<Case> cases = {
        {"empty lines", QStringLiteral("\n\na\n\n"), {"a", "a/b"}},
        {"gone paths", QStringLiteral("gone\na\ngone/too"), {"a", "a/b"}},
        {"not text", QVariant(QStringList{"a", "a/b"}), {"a"}},
        {"a number", QVariant(7), {"a"}},
    };
    for (const Case& c : cases) {
        defaults->setValue(CloudTagList::openKey, c.stored);
        make();
        EXPECT_EQ(shownPaths(), c.rows) << c.why;
    }
    // Gone paths stay until toggled.
    defaults->setValue(CloudTagList::openKey, QStringLiteral("gone\na"));
    make();
    clickPart("a/b", CloudTagList::Part::chevron);
    // The toggle adds "a/b" and writes the paths sorted, so "gone" moves from the first line to
    // the last.
    EXPECT_EQ(defaults->value(CloudTagList::openKey).toString(), "a\na/b\ngone");
}

TEST_F(CloudTagListTest, SyncAndExcludeSetTheMarkByTheRowsOwnMark) {
    fake.tags = {"none", "synced", "excluded", "Old/kept"};
    fake.choice = {{"synced"}, {"excluded", "old"}};
    // The parent has to be open, or "old/kept" would have no row to click.
    defaults->setValue(CloudTagList::openKey, QStringLiteral("old"));
    make();
    using Part = CloudTagList::Part;
    struct Case {
        QString path;
        Part part;
        std::vector<Call> calls;
    };
    // Clicking the mark a row already has clears it, reported as nullopt; clicking the other one
    // replaces it, with no clearing call in between.
    const std::vector<Case> cases = {
        {"none", Part::sync, {{"none", CloudMark::sync}}},
        {"none", Part::exclude, {{"none", CloudMark::exclude}}},
        {"synced", Part::sync, {{"synced", std::nullopt}}},
        {"synced", Part::exclude, {{"synced", CloudMark::exclude}}},
        {"excluded", Part::sync, {{"excluded", CloudMark::sync}}},
        {"excluded", Part::exclude, {{"excluded", std::nullopt}}},
        // Under an excluded tag: Sync is disabled and "Excluded" is no button.
        {"old/kept", Part::sync, {}},
        {"old/kept", Part::exclude, {}},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        clickPart(c.path, c.part);
        EXPECT_EQ(fake.calls, c.calls) << c.path.toStdString() << " " << int(c.part);
    }
    // The list shows the change only once the source tells of it.
    EXPECT_EQ(list->lookOf("none")->mark, std::nullopt);
    fake.choice.sync.push_back("none");
    // The list reads the source again here; until then it showed "none" without a mark, despite
    // the clicks on it.
    list->refresh();
    EXPECT_EQ(list->lookOf("none")->mark, CloudMark::sync);
}

TEST_F(CloudTagListTest, SegmentsCountEntriesOnceAndShowThemFlat) {
    fake.tags = {"Work/Projects"};
    // "Work" and "work" differ in case alone and count as one entry, so with "work/projects" the
    // Sync segment says 2.
    fake.choice = {{"Work", "work", "work/projects"}, {}};
    make();
    EXPECT_EQ(segmentLabel(TagView::all), "All");
    EXPECT_EQ(segmentLabel(TagView::sync), "Sync 2");
    EXPECT_EQ(segmentLabel(TagView::excluded), "Excluded 0");
    EXPECT_TRUE(list->segment(TagView::all).isChecked());

    list->searchField().setText("proj");
    click(list->segment(TagView::sync), QPoint(4, 4));
    settle();
    EXPECT_EQ(list->showing(), TagView::sync);
    EXPECT_TRUE(list->segment(TagView::sync).isChecked());
    EXPECT_FALSE(list->segment(TagView::all).isChecked());
    EXPECT_EQ(list->searchField().text(), "proj") << "the search stays";
    EXPECT_EQ(segmentLabel(TagView::sync), "Sync 2") << "the search does not change the counts";
    // The search still applies inside the segment: "proj" is found in "work/projects" but not in
    // "work", the other entry.
    EXPECT_EQ(shownPaths(), QStringList{"work/projects"});
    // Without a tree around it, a row has to carry its full path as its name, and it has neither a
    // chevron nor a count.
    const TagRowLook look = *list->lookOf("work/projects");
    EXPECT_FALSE(look.chevronShown);
    EXPECT_EQ(look.name, "#work/projects");
    EXPECT_FALSE(look.count);
    // A second click on the selected segment keeps it selected.
    click(list->segment(TagView::sync), QPoint(4, 4));
    EXPECT_TRUE(list->segment(TagView::sync).isChecked());
}

TEST_F(CloudTagListTest, APublishedChoiceKeepsTheScrollPosition) {
    // Sixty tags, tag00 to tag59, are more than a list 300 pixels high can show at once.
    for (int i = 0; i < 60; ++i)
        fake.tags.push_back(QStringLiteral("tag%1").arg(i, 2, 10, QLatin1Char('0')));
    make(QSize(400, 300));
    QScrollBar& bar = *list->list().verticalScrollBar();
    // Without a range to scroll, the position would be 0 before and after, and the last check
    // would prove nothing.
    ASSERT_GT(bar.maximum(), 0);
    bar.setValue(bar.maximum() / 2);
    const int kept = bar.value();
    fake.choice.sync.push_back("tag30");
    list->refresh();
    settle();
    EXPECT_EQ(bar.value(), kept);
}

class CloudTagListScreenshots : public CloudTagListTest {
protected:
    // Saves the list as it stands, once in each appearance. The settle after the switch lets the
    // widgets take on the new look before they are grabbed.
    void write(const QString& name) {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            Appearing look(appearance);
            settle();
            const QString path = folder + u'/' + name +
                                 (appearance == Appearance::light ? QStringLiteral("-light.png")
                                                                  : QStringLiteral("-dark.png"));
            ASSERT_TRUE(list->grab().toImage().save(path)) << path.toStdString();
            std::printf("screenshot: %s\n", qPrintable(path));
        }
    }
    const QString folder = QStringLiteral(QUILLBY_SCREENSHOT_DIR);
};

TEST_F(CloudTagListScreenshots, TreeSearchAndSyncSegment) {
    fake.tags = {
        "Work/Projects/Q1", "Work/Projects/Q2",
        "Work/Meetings",    "Home/Kids",
        "Home/Garden",      "Recipes/Soups",
        "Recipes/Bread",    "Archive/2023",
        "Journal",          "A very long tag name that goes on and on well past the width of the list"};
    fake.choice = {{"work", "work/projects/q1", "recipes/soups", "recipes/bread"}, {"archive"}};
    // These three branches start open, so the picture of the tree shows rows down to the third
    // level, marked and unmarked.
    defaults->setValue(CloudTagList::openKey, QStringLiteral("archive\nwork\nwork/projects"));
    make();
    write("cloud-tags-tree");
    list->searchField().setText("proj");
    write("cloud-tags-search");
    // A search survives a change of segment, so it is cleared first; otherwise the last picture
    // would show just the entries matching "proj".
    list->searchField().clear();
    click(list->segment(TagView::sync), QPoint(4, 4));
    write("cloud-tags-sync");
}

} // namespace
} // namespace quillby
