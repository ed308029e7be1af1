/*
 * Drives a FindNoteView over a real store and model, then checks what a user sees, opens and
 * hears. Tests seed notes first and build the view afterwards, since makeView loads the model and
 * draws it once. From then on input goes through the widgets: typing changes the model's search
 * and the rows or message, while clicks, keys and accessible presses end in the callback that
 * appends the note's id to the list of opened notes. The view's clock and calendar are fixed, so
 * dates in the row texts stay the same on each run.
 */
#include "history/FindNoteView.h"

#include "ViewFixture.h"
#include "history/FindNoteModel.h"
#include "history/NoteListModel.h"
#include "support/HistoryStoreTestPeer.h"
#include "ui/LazyList.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace quillby {
namespace {

using namespace test;

class FindNoteViewTest : public ViewFixture {
protected:
    // Seeds three notes in Bear (A, B, C), one in the trash (T) and one marked gone (G). Tests
    // index rows by this data: in Bear, A is row 0, B row 1 and C row 2, newest change first.
    void saveNotes() {
        // Each version's time grows with the length of its word, by half an hour a letter from
        // 9:00. "one" and "two" both fall at 10:30 and "three" at 11:30, which is the last change
        // the list shows for note A.
        for (const char* word : {"one", "two", "three"})
            save(QStringLiteral("A"), QStringLiteral("Alpha plan"), QString::fromLatin1(word),
                 daysAgo(0, 9, 0) + QByteArray(word).size() * 1800.0);
        // The empty title is what the list turns into "Untitled note".
        save(QStringLiteral("B"), QString(), QStringLiteral("no title"), daysAgo(1, 9, 0));
        // No text at all, as opposed to an empty one, makes this the locked note.
        save(QStringLiteral("C"), QStringLiteral("Locked diary"), std::nullopt, daysAgo(2, 8, 0));
        save(QStringLiteral("T"), QStringLiteral("Old draft"), QStringLiteral("draft"), daysAgo(0, 8, 0),
             true);
        save(QStringLiteral("G"), QStringLiteral("Vanished"), QStringLiteral("bye"), daysAgo(3, 8, 0), true);
        // The mark sets G apart from T: its row says "No longer in Bear" instead of naming the
        // trash.
        store->markGone({QStringLiteral("G")}, daysAgo(0, 7, 0));
    }

    // Builds a shown view of one place with an empty search. The model is a fixture member that a
    // test may use for several views, so place and search are set afresh here. Without a store the
    // model keeps whatever it had, so a test that wants none must ask for that view first.
    std::unique_ptr<FindNoteView> makeView(NotePlace place, bool withStore = true) {
        if (withStore)
            notes.setStore(store);
        notes.setPlace(place);
        notes.setSearch(QString());
        notes.reload();
        auto view =
            std::make_unique<FindNoteView>(notes, [this](const NoteSummary& note) { opened << note.id; });
        // Clock and calendar can be set only once the view exists, so the refresh after them is
        // what words the dates by the fixed day.
        view->clock = [] { return fixedNow; };
        view->calendar = testCalendar;
        view->refresh();
        showActive(*view, {520, 420});
        settle();
        return view;
    }

    // Reads the rows' display text, which also serves as their accessible name.
    static QStringList rowTexts(const FindNoteView& view) {
        QStringList texts;
        for (int i = 0; i < view.noteRows().rowCount(); ++i)
            texts << view.noteRows().index(i).data().toString();
        return texts;
    }

    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list around it.
    static void clickRow(FindNoteView& view, int row) {
        const QRect rect = view.noteList().visualRect(view.noteRows().index(row));
        click(*view.noteList().viewport(), rect.center());
        settle();
    }

    FindNoteModel notes;
    // Ids in the order they were opened. It grows through a test, so expectations list all
    // openings so far.
    QStringList opened;
};

TEST_F(FindNoteViewTest, ListsTheNotesInBearWithWhatTheyAreAndWhenTheyChanged) {
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    EXPECT_EQ(view->searchField().placeholderText(), QStringLiteral("Search your notes by title"));
    EXPECT_TRUE(view->searching());
    ASSERT_TRUE(view->showsList());
    // The three date forms come from the distance to the fixed day: 0 days gives "today", 1 gives
    // "yesterday", and 2 gives the weekday with the date.
    EXPECT_EQ(
        rowTexts(*view),
        (QStringList{
            QStringLiteral("Alpha plan, 3 versions, last changed today at ") + englishTime("11:30", "AM"),
            QStringLiteral("Untitled note, 1 version, last changed yesterday at ") +
                englishTime("9:00", "AM"),
            QStringLiteral("Locked, Locked diary, 1 version, last changed Wednesday, Mar 13 at ") +
                englishTime("8:00", "AM"),
        }));

    // The lock is drawn before the locked note's title only.
    const QImage image = view->noteList().viewport()->grab().toImage();
    // Samples one pixel, 23 right of and 18 below the row's top left corner. It has the lock's
    // colour only where a lock is drawn.
    const auto lockCentre = [&](int row) {
        const QRect rect = view->noteList().visualRect(view->noteRows().index(row));
        return image.pixelColor(rect.left() + 23, rect.top() + 8 + 10);
    };
    EXPECT_EQ(lockCentre(2), Palette::secondaryText.current());
    EXPECT_NE(lockCentre(0), Palette::secondaryText.current());
}

TEST_F(FindNoteViewTest, SearchNarrowsTheListAndOpensANote) {
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    type(view->searchField(), QStringLiteral("plan"));
    settle();
    EXPECT_EQ(notes.search(), QStringLiteral("plan"));
    ASSERT_EQ(view->noteRows().rowCount(), 1);
    EXPECT_TRUE(rowTexts(*view).front().startsWith(QStringLiteral("Alpha plan")));
    // Return in the field opens a note without the list having focus; here the one match is A.
    press(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{QStringLiteral("A")});

    // Typing adds to what the field holds, so the search is now "planzz", as the message shows.
    type(view->searchField(), QStringLiteral("zz"));
    settle();
    EXPECT_FALSE(view->showsList());
    EXPECT_EQ(view->message().text(), QStringLiteral("No note has \u201Cplanzz\u201D in its title."));
    press(view->searchField(), Qt::Key_Return); // nothing to open
    EXPECT_EQ(opened.size(), 1);

    // Blanks alone search for nothing, so every note shows.
    view->searchField().clear();
    type(view->searchField(), QStringLiteral("  "));
    settle();
    EXPECT_EQ(view->noteRows().rowCount(), 3);

    // Row 1 is B again only because the blank search brought all three rows back.
    clickRow(*view, 1);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// Walks the list by keyboard alone. The steps build on each other: each starts from the row and
// the opened notes that the one before left.
TEST_F(FindNoteViewTest, TabReachesTheListWhoseKeysMoveAndOpenTheCurrentRow) {
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    ASSERT_TRUE(view->searching());
    press(view->searchField(), Qt::Key_Tab);
    settle();
    LazyListView& list = view->noteList();
    ASSERT_TRUE(list.hasFocus());
    EXPECT_EQ(list.currentIndex().row(), 0) << "the first row is current at once";

    // Up on row 0 and Down on row 2 stay put, so the keys do not wrap round. Return, Space and
    // Enter each open the current row, and moving opens nothing.
    const struct {
        int key;
        int current;
        QStringList opened;
    } steps[] = {
        {Qt::Key_Up, 0, {}},
        {Qt::Key_Down, 1, {}},
        {Qt::Key_Return, 1, {"B"}},
        {Qt::Key_Down, 2, {"B"}},
        {Qt::Key_Down, 2, {"B"}},
        {Qt::Key_Space, 2, {"B", "C"}},
        {Qt::Key_Up, 1, {"B", "C"}},
        {Qt::Key_Up, 0, {"B", "C"}},
        {Qt::Key_Enter, 0, {"B", "C", "A"}},
        {Qt::Key_End, 2, {"B", "C", "A"}},
        {Qt::Key_Home, 0, {"B", "C", "A"}},
    };
    for (const auto& step : steps) {
        press(list, step.key);
        settle();
        EXPECT_EQ(list.currentIndex().row(), step.current) << step.key;
        EXPECT_EQ(opened, step.opened) << step.key;
    }
    // Opening a note leaves the focus in the list, so the keys go on working.
    EXPECT_TRUE(list.hasFocus());
}

TEST_F(FindNoteViewTest, AssistiveTechnologyHearsNamedFieldListAndRowsToPress) {
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&view->searchField());
    EXPECT_EQ(field->text(QAccessible::Name), FindNoteView::inBearPlaceholder);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view->noteList());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("All notes"));
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* row = list->child(1);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), rowTexts(*view)[1]);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The search field has the focus at this point, so no row may claim it yet.
    EXPECT_FALSE(row->state().focused);

    press(view->searchField(), Qt::Key_Tab);
    settle();
    EXPECT_TRUE(list->child(0)->state().focused) << "the current row of the focused list";
    EXPECT_EQ(list->focusChild(), list->child(0));
    // Pressing row 1 through the accessible action has to do what a click does: open B and move
    // the current row there from row 0.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(opened, QStringList{"B"});
    EXPECT_TRUE(list->child(1)->state().focused) << "a pressed row becomes current";
}

TEST_F(FindNoteViewTest, TrashedNotesSayWhereTheyAre) {
    saveNotes();
    const auto view = makeView(NotePlace::noLongerInBear);
    EXPECT_EQ(view->searchField().placeholderText(), QStringLiteral("Search trashed notes by title"));
    // The state stands between title and version count. G's date is that of its last version,
    // three days ago, and not the later time at which it was marked gone.
    EXPECT_EQ(rowTexts(*view),
              (QStringList{
                  QStringLiteral("Old draft, In Bear\u2019s trash. 1 version, last changed today at ") +
                      englishTime("8:00", "AM"),
                  QStringLiteral("Vanished, No longer in Bear. 1 version, last changed Tuesday, Mar 12 at ") +
                      englishTime("8:00", "AM"),
              }));
    type(view->searchField(), QStringLiteral("zz"));
    settle();
    EXPECT_EQ(view->message().text(), QStringLiteral("No trashed note has \u201Czz\u201D in its title."));
}

TEST_F(FindNoteViewTest, TheEmptyListRepeatsAtMostSixtyCharactersOfTheSearch) {
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    // A letter and its combining accent: two code units that count as one character. Of 61 pairs
    // the message keeps 60, which is 120 code units, so a cut at 60 units would fail this case.
    const QString accented = QStringLiteral("e\u0301");
    const struct {
        const char* what;
        QString search;
        QString shown;
    } cases[] = {
        {"sixty", QString(60, u'z'), QString(60, u'z')},
        {"sixty-one", QString(61, u'z'), QString(60, u'z') + u'…'},
        {"a pasted page", QString(5000, u'z'), QString(60, u'z') + u'…'},
        {"accents, never cut from their letters", accented.repeated(61), accented.repeated(60) + u'…'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pasted over what the field held.
        view->searchField().selectAll();
        // Inserting replaces the selection, so each case starts from its own text instead of
        // adding to the last.
        view->searchField().insert(c.search);
        settle();
        EXPECT_EQ(view->message().text(),
                  QStringLiteral("No note has \u201C") + c.shown + QStringLiteral("\u201D in its title."));
    }
}

TEST_F(FindNoteViewTest, EmptyListsAndFailuresSayWhy) {
    {
        // This view must come first: the next makeView gives the shared model a store, and it
        // keeps it.
        const auto view = makeView(NotePlace::inBear, false);
        EXPECT_FALSE(view->showsList());
        EXPECT_EQ(view->message().text(), QStringLiteral("No notes saved yet."));
    }
    {
        // Here the store is set but still empty, so the message is about the trash and not about a
        // failure.
        const auto view = makeView(NotePlace::noLongerInBear);
        EXPECT_EQ(view->message().text(),
                  QStringLiteral(
                      "No trashed notes. A note you trash in Bear shows here, with every version it had."));
    }
    saveNotes();
    const auto view = makeView(NotePlace::inBear);
    // The view has already loaded its notes when the table goes, so the next search is the first
    // read to fail. The database's own words end up in the message.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE notes RENAME TO hidden_notes"));
    type(view->searchField(), QStringLiteral("plan"));
    settle();
    EXPECT_FALSE(view->showsList());
    EXPECT_EQ(view->message().text(),
              QStringLiteral("The history could not be read. Your computer answered: no such table: notes"));
}

TEST_F(FindNoteViewTest, AMessageKeepsItsInsetOnEverySide) {
    const auto view = makeView(NotePlace::noLongerInBear);
    QLabel& message = view->message();
    ASSERT_TRUE(message.isVisible());
    // Where the text's pixels lie in the message's area.
    const QImage image = message.grab().toImage();
    const QColor background = Palette::background.current();
    // Starts empty and grows by each pixel that differs from the background, ending as the box
    // around the text.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // A message on one line might not reach the sides, and the inset checks would then prove
    // little.
    EXPECT_GT(ink.height(), message.fontMetrics().height()); // the text wraps
    // The image is in device pixels and the label in logical ones. At a scale of 2, ink starting
    // at pixel 64 lies exactly on the inset of 32.
    const double scale = image.devicePixelRatio();
    EXPECT_GE(ink.left() / scale, 32);
    EXPECT_LE(ink.right() / scale, message.width() - 32);
    EXPECT_GE(ink.top() / scale, 32);
}

TEST_F(FindNoteViewTest, AReloadThatChangesNothingKeepsTheScrollPosition) {
    // One note a day for 60 days, far more than a view 420 high can show, so there is something to
    // scroll.
    for (int i = 0; i < 60; ++i)
        save(QStringLiteral("N%1").arg(i), QStringLiteral("Note %1").arg(i), QStringLiteral("text"),
             daysAgo(i, 10, 0));
    const auto view = makeView(NotePlace::inBear);
    ASSERT_EQ(view->noteRows().rowCount(), 60);
    QScrollBar& bar = *view->noteList().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    const int position = bar.value();
    // At position 0 the test would pass even if the reload jumped to the top.
    ASSERT_GT(position, 0);
    notes.reload();
    view->refresh();
    settle();
    EXPECT_EQ(bar.value(), position);
    for (const QWidget* widget : view->findChildren<QWidget*>())
        EXPECT_TRUE(widget->toolTip().isEmpty());
}

} // namespace
} // namespace quillby
