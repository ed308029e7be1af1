/*
 * Drives the main window with clicks and keys and checks what its pages show, where the focus
 * lands and what a screen reader is told. A test saves notes, calls show to start the model on the
 * store and build a window over it, and then acts on the window or on the model directly. Both
 * ways end in the shared model, which the window follows; tests settle before reading the window,
 * because a change need not show at once. Moving to another place builds a new page, so page
 * pointers are fetched again after a move.
 */
#include "AppViewFixture.h"
#include "Screenshot.h"
#include "app/ActivityList.h"
#include "app/ActivityView.h"
#include "app/AppViewParts.h"
#include "app/HowItWorksView.h"
#include "bear/RestoreOutcome.h"
#include "cloud/CloudChoiceView.h"
#include "cloud/CloudSyncView.h"
#include "cloud/CloudTagList.h"
#include "history/FindNoteView.h"
#include "history/HistoryView.h"
#include "history/HistoryViewParts.h"
#include "history/NoteText.h"
#include "history/VersionListModel.h"
#include "history/VersionListView.h"
#include "support/CloudModelTestPeer.h"
#include "ui/LazyList.h"
#include "ui/PlainButton.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using namespace test;

class AppViewTest : public AppViewFixture {
protected:
    // Clicks the Activity row of a note.
    void clickRow(const QString& noteID) {
        // A failed ASSERT or FAIL leaves this helper but not the test that called it, so the test
        // goes on to check the page itself.
        ActivityView* page = view->activity();
        ASSERT_NE(page, nullptr);
        const ActivityListModel& rows = page->dayRows();
        // Stops at the first match. Days run from the newest back, so a note changed on several
        // days is clicked in its latest row.
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).change.noteID == noteID) {
                LazyListView& list = page->dayList();
                // Row rectangles are in the viewport's coordinates, so the click goes to the
                // viewport and not to the list around it.
                click(*list.viewport(), list.visualRect(rows.index(i)).center());
                settle();
                return;
            }
        FAIL() << "no row for " << noteID.toStdString();
    }

    // Skips rows that are not changes and gives -1 when the note has none, so the result must be
    // checked before it serves as an index.
    int rowOf(const QString& noteID) const {
        const ActivityListModel& rows = view->activity()->dayRows();
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).kind == ActivityRow::Kind::change && rows.row(i).change.noteID == noteID)
                return i;
        return -1;
    }
};

TEST_F(AppViewTest, TheSidebarListsThePlacesAndMarksTheOneShownAlsoUnderAHistory) {
    save("A", QStringLiteral("Apples"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::allNotes);
    QStringList titles;
    for (const AppPlace place : allAppPlaces) {
        PlaceButton& button = shown.placeButton(place);
        titles << button.text();
        EXPECT_TRUE(button.isCheckable());
        EXPECT_EQ(button.isChecked(), place == AppPlace::allNotes);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(accessible, nullptr);
        // To Qt these are checkable buttons, but a screen reader must hear a plain button that is
        // selected: a checkable state would be announced as a check box.
        EXPECT_EQ(accessible->role(), QAccessible::Button) << "no check box";
        EXPECT_FALSE(accessible->state().checkable);
        EXPECT_EQ(accessible->state().selected, place == AppPlace::allNotes);
        EXPECT_TRUE(
            accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(titles, (QStringList{"Activity", "All notes", "Trashed notes", "Cloud sync", "How it works"}));
    EXPECT_EQ(shown.findChild<QWidget*>(QStringLiteral("sidebar"))->width(), AppView::sidebarWidth);

    model.openNote(summary("A"));
    settle();
    ASSERT_EQ(shown.page(), AppView::Page::history);
    // Opening a note changes the page but not the place, so the sidebar mark and the back button
    // still name the list it came from.
    EXPECT_TRUE(shown.placeButton(AppPlace::allNotes).isChecked());
    EXPECT_EQ(shown.backButton()->text(), QStringLiteral("All notes"));

    // Another place closes the history page; a click leaves the check to the model.
    click(shown.placeButton(AppPlace::howItWorks), {10, 10});
    settle();
    EXPECT_EQ(shown.page(), AppView::Page::howItWorks);
    EXPECT_FALSE(model.noteIsOpen());
    EXPECT_TRUE(shown.placeButton(AppPlace::howItWorks).isChecked());
    EXPECT_FALSE(shown.placeButton(AppPlace::allNotes).isChecked());
    // A checkable button flips its own check when clicked, so a second click would uncheck the
    // place shown if the button were left to itself.
    click(shown.placeButton(AppPlace::howItWorks), {10, 10});
    settle();
    EXPECT_TRUE(shown.placeButton(AppPlace::howItWorks).isChecked());
}

TEST_F(AppViewTest, ReturnOpensTheFocusedPlaceAndCtrlWClosesTheWindow) {
    AppView& shown = show(AppPlace::activity);
    // Key_Return is the main key and Key_Enter the one on the number pad; Qt tells them apart, so
    // both are tried.
    for (const auto& [place, key] :
         {std::pair(AppPlace::howItWorks, Qt::Key_Return), std::pair(AppPlace::allNotes, Qt::Key_Enter)}) {
        PlaceButton& button = shown.placeButton(place);
        button.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&button, key);
        settle();
        EXPECT_EQ(model.place(), place);
    }
    model.go(AppPlace::allNotes);
    settle();
    ASSERT_NE(shown.noteList(), nullptr);
    // Sent to the search field, to show that a line edit does not keep the shortcut for itself.
    QTest::keyClick(&shown.noteList()->searchField(), Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(shown.isVisible()) << "closed from the search field too";
}

// Gives null for a missing widget, so that an assertion can report it; callers that know the
// widget exists use the result directly.
QAccessibleInterface* heard(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

TEST_F(AppViewTest, PagesAreHeardAsTextWithTheirTitlesAsHeadings) {
    save("A", QStringLiteral("Apples"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::activity);
    QAccessibleInterface* status = heard(shown.findChild<QLabel*>(QStringLiteral("status")));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::Heading);
    EXPECT_FALSE(status->text(QAccessible::Name).isEmpty());

    model.go(AppPlace::howItWorks);
    settle();
    // Tab from the sidebar reaches the page, which is heard as the text it shows.
    shown.placeButton(AppPlace::howItWorks).setFocus(Qt::TabFocusReason);
    // The key goes to the button, and the page is then whatever holds the focus, so this also
    // checks the tab order.
    QTest::keyClick(&shown.placeButton(AppPlace::howItWorks), Qt::Key_Tab);
    QAccessibleInterface* page = heard(QApplication::focusWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("How it works"));
    ASSERT_NE(page->textInterface(), nullptr);
    const QString pageText = page->textInterface()->text(0, page->textInterface()->characterCount());
    EXPECT_TRUE(pageText.startsWith(HowItWorksView::heading)) << pageText.toStdString();
    // A text from the third section shows that the page is heard well beyond its heading.
    EXPECT_TRUE(pageText.contains(HowItWorksView::sections[2].body));
    QAccessibleInterface* heading = heard(&shown.howItWorks()->headingLabel());
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), HowItWorksView::heading);
    EXPECT_EQ(heard(&shown.howItWorks()->titleLabel(0))->role(), QAccessible::Heading);

    model.openNote(summary("A"));
    settle();
    ASSERT_NE(shown.history()->noteText(), nullptr);
    QAccessibleInterface* text = heard(shown.history()->noteText());
    EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Text of this version"));
    ASSERT_NE(text->textInterface(), nullptr);
    // The word comes from the body the fixture writes under the title, so a match means that the
    // note's text is there, not merely its title.
    EXPECT_TRUE(text->textInterface()->text(0, text->textInterface()->characterCount()).contains("edit"));
    QAccessibleInterface* title = heard(shown.noteTitle());
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Apples"));

    model.go(AppPlace::cloudSync);
    settle();
    QStringList headings;
    // Labels that are not showing are passed over. Among the visible ones exactly one may be a
    // heading.
    for (QLabel* label : shown.cloudSync()->findChildren<QLabel*>())
        if (label->isVisibleTo(&shown) && heard(label)->role() == QAccessible::Heading)
            headings << heard(label)->text(QAccessible::Name);
    EXPECT_EQ(headings, QStringList{QStringLiteral("Cloud sync")});
}

TEST_F(AppViewTest, EscapeAndTheBackButtonReturnToTheListWithAnEmptySearch) {
    save("A", QStringLiteral("Apples"), "2024-06-02 09:00:00");
    save("B", QStringLiteral("Bread"), "2024-06-02 10:00:00");
    // One turn by key and one by button over the same two notes. show builds a new window each
    // time and drops the one before, so nothing of the first turn's widgets may be kept.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        AppView& shown = show(AppPlace::allNotes);
        ASSERT_NE(shown.noteList(), nullptr);
        // Narrows two notes to one. The filter has to be gone on return, which the count of 2 at
        // the end shows.
        model.notes().setSearch(QStringLiteral("Bre"));
        settle();
        ASSERT_EQ(model.notes().notes().size(), 1u);
        model.openNote(model.notes().notes().front());
        settle();
        ASSERT_EQ(shown.page(), AppView::Page::history);
        EXPECT_EQ(shown.noteTitle()->text(), QStringLiteral("Bread"));

        if (escape)
            QTest::keyClick(&shown, Qt::Key_Escape);
        else
            click(*shown.backButton(), {4, 4});
        settle();
        ASSERT_EQ(shown.page(), AppView::Page::allNotes);
        EXPECT_EQ(model.place(), AppPlace::allNotes);
        EXPECT_EQ(shown.noteList()->searchField().text(), QString());
        EXPECT_EQ(model.notes().notes().size(), 2u);
    }
}

TEST_F(AppViewTest, EachPageIsMadeAfreshAndGivesTheKeysToItsFieldOrList) {
    save("A", QStringLiteral("Apples"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::allNotes);
    // A QPointer turns null when its widget is destroyed, which shows below that the old page is
    // gone and not just hidden. A plain pointer could not tell, since both lists are of the same
    // type.
    const QPointer<FindNoteView> first = shown.noteList();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->searching()) << "the search field takes the keys";

    model.openNote(summary("A"));
    settle();
    ASSERT_NE(shown.history(), nullptr);
    EXPECT_TRUE(shown.history()->listHasKeys()) << "the version list takes the keys";

    model.go(AppPlace::trashedNotes);
    settle();
    ASSERT_NE(shown.noteList(), nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(shown.noteList()->searching());
    EXPECT_EQ(shown.noteList()->searchField().placeholderText(), FindNoteView::trashedPlaceholder);

    model.go(AppPlace::cloudSync);
    settle();
    ASSERT_NE(shown.cloudSync(), nullptr);
    auto* signIn = qobject_cast<CloudSyncView*>(shown.cloudSync());
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->emailField().hasFocus()) << "the showing field takes the keys";

    for (const AppPlace place : {AppPlace::activity, AppPlace::howItWorks}) {
        model.go(place);
        settle();
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_FALSE(focused && shown.findChild<QWidget*>(QStringLiteral("page"))->isAncestorOf(focused))
            << "nothing on the page is focused";
    }
}

TEST_F(AppViewTest, EveryControlTheKeysReachShowsItsFocus) {
    save("A", QStringLiteral("Apples"), "2024-06-01 09:00:00");
    save("A", QStringLiteral("Apples today"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::allNotes);
    // The names found are joined and compared with an empty text, so a failure prints which
    // controls show no focus.
    EXPECT_EQ(focusUnseen(shown).join(", ").toStdString(), "") << "the sidebar and the note list";
    model.history().setSavingIsLevel(true);
    model.history().restorer = [](int64_t) {
        return RestoreOutcome::failed(RestoreFailure::of(RestoreFailure::Kind::changing));
    };
    model.openNote(summary("A"));
    settle();
    // An older version: Restore shows.
    QTest::keyClick(&shown.history()->versionList(), Qt::Key_Down);
    settle();
    // Without this, a hidden Restore button could go unexamined and the check after it would still
    // pass.
    ASSERT_TRUE(shown.history()->restoreButton().isVisible());
    EXPECT_EQ(focusUnseen(shown).join(", ").toStdString(), "") << "the history page";
}

TEST_F(AppViewTest, EveryButtonShowsItsFocusAsClearlyAsTheVersionList) {
    save("A", QStringLiteral("Apples"), "2024-06-01 09:00:00");
    save("A", QStringLiteral("Apples today"), "2024-06-02 09:00:00");
    model.history().setSavingIsLevel(true);
    // Answers that the restore succeeded, which is what brings up the notice with its Undo button
    // later on.
    model.history().restorer = [](int64_t) { return RestoreOutcome::restored(1, {}); };
    AppView& shown = show(AppPlace::allNotes);
    model.openNote(summary("A"));
    settle();
    HistoryView& page = *shown.history();
    QTest::keyClick(&page.versionList(), Qt::Key_Down);
    settle();
    // Tries the measure on the list first; if it failed here, the results for the buttons would
    // mean nothing.
    EXPECT_TRUE(focusRingIsClear(page.versionList())) << "the measure holds for the list itself";
    ASSERT_TRUE(page.restoreButton().isVisible());
    EXPECT_EQ(focusRingUnclear(shown).join(", ").toStdString(), "") << "sidebar, history bar, header";
    QTest::keyClick(&page.restoreButton(), Qt::Key_Space);
    // The notice may come some time after the key press, so this waits for the button itself
    // before measuring it.
    runUntil([&] { return page.noticeBar().undoButton().isVisible(); });
    EXPECT_TRUE(focusRingIsClear(page.noticeBar().undoButton()));

    model.go(AppPlace::howItWorks);
    settle();
    EXPECT_TRUE(focusRingIsClear(*shown.howItWorks()));
}

// Pairs of visible widgets under the root, siblings, that cover one another.
QStringList coveredPairs(QWidget& root) {
    QStringList pairs;
    // findChildren goes through all levels but leaves out the root itself, which is added next so
    // that its own children are compared too.
    QList<QWidget*> parents = root.findChildren<QWidget*>();
    parents << &root;
    for (QWidget* parent : parents) {
        QList<QWidget*> shown;
        // Geometry is measured from the parent, so just siblings can be compared. A child that is
        // a window of its own is placed on the screen instead and is left out.
        for (QObject* child : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && widget->isVisible() && !widget->isWindow())
                shown << widget;
        // Takes each pair once. Rectangles that merely touch do not intersect: a widget 10 wide at
        // x 0 covers x 0 to 9, clear of a neighbour starting at 10.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    pairs << QStringLiteral("%1 / %2 in %3")
                                 .arg(shown[i]->metaObject()->className(),
                                      shown[j]->metaObject()->className(), parent->metaObject()->className());
    }
    return pairs;
}

TEST_F(AppViewTest, TheCloudPageFitsTheWindowAtItsSizesWithNothingCovered) {
    QStringList tags;
    // Numbers are padded to three digits, tag 000 to tag 299, so sorting them as text keeps their
    // order.
    for (int i = 0; i < 300; ++i)
        tags << QStringLiteral("tag %1").arg(i, 3, 10, QChar(u'0'));
    std::vector<CaughtNote> caught;
    for (int i = 0; i < 8; ++i)
        caught.push_back(caughtNote(i + 1, QStringLiteral("n%1").arg(i)));
    // The page reads Bear's tags and notes each time it comes on screen, and that reading may end after the
    // page was drawn: they are Bear's, so that whenever it ends it finds the same.
    bearTags->set(tags, caught);
    CloudModelPeer::set(model.cloud(), {.choice = CloudChoice{{QStringLiteral("work")}, {}}});
    for (const QSize size : {QSize(820, 420), QSize(1040, 660)}) {
        SCOPED_TRACE(size.width());
        AppView& shown = show(AppPlace::cloudSync, size);
        model.cloud().setStep(CloudModel::Step::signedIn(QStringLiteral("me@example.com")));
        CloudModelPeer::set(model.cloud(), {.subscription = CloudSubscription{true, now + 86400, false, {}}});
        // Waits for the page's own reading of Bear to reach the model. The tags are compared in
        // full and the caught notes by their number.
        runUntil(
            [&] { return model.cloud().tags() == tags && model.cloud().caught().size() == caught.size(); });
        settle();
        auto* page = qobject_cast<CloudSyncView*>(shown.cloudSync());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->findChild<CloudChoiceView*>(), nullptr);
        EXPECT_EQ(coveredPairs(shown).join(u'\n').toStdString(), "");
        // Every part gets the height it asks for, the tag list its rows: the page scrolls instead.
        for (QWidget* part : page->findChildren<QWidget*>()) {
            if (part->isVisible() && !part->inherits("QScrollBar")) {
                // A part that wraps is asked for the height its text needs at the width it really
                // has. For the rest the minimum counts, and a plain widget without a layout
                // reports -1, which any height passes.
                const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                             : part->minimumSizeHint().height();
                EXPECT_GE(part->height(), needed) << part->metaObject()->className();
            }
        }
        LazyListView& rows = page->findChild<CloudChoiceView*>()->tagList().list();
        EXPECT_GE(rows.viewport()->height(), 200);
        // The last tag can be scrolled to and picked.
        const QModelIndex last = rows.model()->index(rows.model()->rowCount() - 1, 0);
        rows.setFocus(Qt::TabFocusReason);
        // From the first of n rows, n - 1 presses reach the last. The one left over covers a start
        // with no current row and otherwise has to stay on the last row instead of wrapping round
        // to the first.
        for (int i = 0; i < rows.model()->rowCount(); ++i)
            QTest::keyClick(&rows, Qt::Key_Down);
        settle();
        EXPECT_EQ(rows.currentIndex(), last);
        EXPECT_TRUE(rows.viewport()->rect().contains(rows.visualRect(last)));
        EXPECT_LE(shown.width(), size.width()) << "nothing widens the window";
        // It scrolls up and down only; every text wraps inside the width there is.
        auto* scroller = page->findChild<QScrollArea*>();
        ASSERT_NE(scroller, nullptr);
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
        EXPECT_LE(scroller->widget()->width(), scroller->viewport()->width());
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // Moves the label's rectangle into the viewport's coordinates, since labels may sit at
            // different depths inside the page.
            const QRect inView(label->mapTo(scroller->viewport(), QPoint()), label->size());
            EXPECT_LE(inView.right(), scroller->viewport()->width()) << label->text().toStdString();
            // Text wraps between words, so a label narrower than its first word would cut that
            // word off.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().section(u' ', 0, 0)),
                      label->width())
                << label->text().toStdString();
        }
        writeScreenshot(shown, QStringLiteral("cloud-page-%1").arg(size.width()));
    }
}

TEST_F(AppViewTest, TheHistoryHeaderShowsTheWholeDateAndTimeAtTheDefaultAndTheSmallestSize) {
    // Wednesday 27 December 2023 makes a long date. For both notes its version lies between an
    // older and a newer one, so it is neither end of the list.
    save("A", QStringLiteral("Apples"), "2023-12-26 09:00:00");
    const int64_t older = save("A", QStringLiteral("Apples then"), "2023-12-27 10:00:00");
    save("A", QStringLiteral("Apples now"), "2024-06-02 09:00:00");
    save("T", QStringLiteral("Trashed"), "2023-12-26 09:00:00", true);
    const int64_t trashed = save("T", QStringLiteral("Trashed then"), "2023-12-27 10:00:00", true);
    save("T", QStringLiteral("Trashed last"), "2024-06-01 09:00:00", true);
    model.history().setSavingIsLevel(true);
    model.history().restorer = [](int64_t) { return RestoreOutcome::alreadySo(); };
    model.history().putter = [](int64_t) { return RestoreOutcome::alreadyInBear(); };
    // The two notes differ in the button under test: the one in the list uses restoreButton, the
    // trashed one putBackButton.
    const struct {
        const char* note;
        AppPlace place;
        int64_t version;
    } cases[] = {{"A", AppPlace::allNotes, older}, {"T", AppPlace::trashedNotes, trashed}};
    for (const QSize size : {QSize(1040, 660), QSize(820, 420)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + c.note);
            AppView& shown = show(c.place, size);
            model.openNote(summary(c.note));
            settle();
            model.history().pick(c.version);
            settle();
            HistoryView& page = *shown.history();
            const HeaderText& text = page.headerText();
            ASSERT_TRUE(text.labelText().startsWith(QStringLiteral("Wednesday")))
                << text.labelText().toStdString();
            const QStringList lines = text.shownLines();
            // The last line must end with the whole label, so a break may fall before the date but
            // not inside it.
            EXPECT_TRUE(lines.last().endsWith(text.labelText())) << lines.join(u'|').toStdString();
            // Joined again, the lines give the complete text, so nothing was cut short with dots.
            EXPECT_EQ(lines.join(u' '), text.leadInText() + text.labelText());
            // One line is as tall as the size hint, so two lines need at least twice that height.
            EXPECT_GE(text.height(), int(lines.size()) * text.sizeHint().height());
            PlainButton& button = c.place == AppPlace::allNotes ? page.restoreButton() : page.putBackButton();
            ASSERT_TRUE(button.isVisible());
            const QRect buttonInHeader(button.mapTo(&page.header(), QPoint()), button.size());
            EXPECT_TRUE(page.header().rect().contains(buttonInHeader)) << "the button shows whole";
            EXPECT_FALSE(QRect(text.mapTo(&page.header(), QPoint()), text.size()).intersects(buttonInHeader));
            writeScreenshot(shown, QStringLiteral("history-header-%1-%2").arg(size.width()).arg(c.note));
        }
    }
}

TEST_F(AppViewTest, CloudSyncStartsWithEmptyFieldsEachTimeItIsChosen) {
    AppView& shown = show(AppPlace::cloudSync);
    auto* first = qobject_cast<CloudSyncView*>(shown.cloudSync());
    ASSERT_NE(first, nullptr);
    first->emailField().setText("me@example.com");
    // Sets the model's step directly, which brings up the code page without going through the
    // sign-in.
    model.cloud().setStep(CloudModel::Step::waitingForCode("me@example.com"));
    settle();
    first->codeField().setText("123");

    model.go(AppPlace::activity);
    settle();
    model.go(AppPlace::cloudSync);
    settle();
    auto* second = qobject_cast<CloudSyncView*>(shown.cloudSync());
    // A new page over the same model: the model keeps its step, so the code field is showing,
    // while the text typed into the old fields is gone with them.
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->emailField().text().isEmpty());
    EXPECT_TRUE(second->codeField().text().isEmpty());
    EXPECT_TRUE(second->codeField().hasFocus()) << "the code page shows, its field focused";
}

TEST_F(AppViewTest, TitlesShowAsTypedOnOneLineInTheRowAndTheBar) {
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Untitled note")},
        {QStringLiteral("<b>x</b> & co"), QStringLiteral("<b>x</b> & co")},
        {QStringLiteral("Plain title"), QStringLiteral("Plain title")},
    };
    for (const auto& [typed, shownTitle] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // Each turn saves the same note at the same moment, and the row has to show the title
        // saved last.
        save("N", typed, "2024-06-02 09:00:00");
        AppView& shown = show(AppPlace::activity);
        const int row = rowOf(QStringLiteral("N"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(shown.activity()->dayRows().title(row), shownTitle);
        clickRow(QStringLiteral("N"));
        ASSERT_EQ(shown.page(), AppView::Page::history);
        EXPECT_EQ(shown.noteTitle()->text(), shownTitle);
        EXPECT_EQ(shown.noteTitle()->height(), QFontMetrics(shown.noteTitle()->font()).height());
    }
}

TEST_F(AppViewTest, ARowOpensTheVersionItStandsFor) {
    // Saved first but changed last that day. The 09:00 version gets written after it, so the row
    // must go by the time of the change and not by the order of saving.
    const int64_t yesterday = save("A", QStringLiteral("Apples"), "2024-06-01 18:00:00");
    save("A", QStringLiteral("Apples"), "2024-06-01 09:00:00");
    save("A", QStringLiteral("Apples today"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::activity);
    const ActivityListModel& rows = shown.activity()->dayRows();
    // The second day's row of the note: yesterday's newest version.
    int yesterdayRow = -1;
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.row(i).change.newest == yesterday)
            yesterdayRow = i;
    ASSERT_GE(yesterdayRow, 0);
    LazyListView& list = shown.activity()->dayList();
    // clickRow would stop at today's row for this note, so the row found above is clicked here.
    click(*list.viewport(), list.visualRect(rows.index(yesterdayRow)).center());
    settle();
    EXPECT_EQ(shown.page(), AppView::Page::history);
    EXPECT_EQ(model.history().picked(), yesterday);
    EXPECT_TRUE(shown.placeButton(AppPlace::activity).isChecked());
}

TEST_F(AppViewTest, TheKeysMoveOverTheChangesPastTheDaysAndReturnOpensOne) {
    const int64_t yesterday = save("A", QStringLiteral("Apples"), "2024-06-01 18:00:00");
    save("A", QStringLiteral("Apples today"), "2024-06-02 09:00:00");
    AppView& shown = show(AppPlace::activity);
    const ActivityListModel& rows = shown.activity()->dayRows();
    LazyListView& list = shown.activity()->dayList();
    list.setFocus(Qt::TabFocusReason);
    settle();
    const auto currentKind = [&] { return rows.row(list.currentIndex().row()).kind; };
    EXPECT_EQ(currentKind(), ActivityRow::Kind::change) << "the first change, not the day above it";
    const int first = list.currentIndex().row();
    // There is one change under each of two days. The first press has to jump over the label of 1
    // June, and the second finds no further change and must not leave the row.
    for (const int key : {Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(&list, Qt::Key(key));
        EXPECT_EQ(currentKind(), ActivityRow::Kind::change);
    }
    EXPECT_GT(list.currentIndex().row(), first + 1) << "past the day's label";
    QTest::keyClick(&list, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown.page(), AppView::Page::history);
    EXPECT_EQ(model.history().picked(), yesterday);
}

TEST_F(AppViewTest, ACountOnlyForTwoOrMoreVersionsAndALockOnlyOnALockedNote) {
    save("O", QStringLiteral("Once"), "2024-06-02 09:00:00");
    // Two versions on one day share a row, which counts 2 and carries the time of the newer, 8:30.
    save("T", QStringLiteral("Twice"), "2024-06-02 08:00:00");
    save("T", QStringLiteral("Twice"), "2024-06-02 08:30:00");
    save("L", QStringLiteral("Locked"), "2024-06-02 07:00:00", false, true);
    AppView& shown = show(AppPlace::activity, {900, 560});
    const ActivityListModel& rows = shown.activity()->dayRows();
    const auto& delegate = *static_cast<ActivityListDelegate*>(shown.activity()->dayList().itemDelegate());
    // A fixed 600 by 40 row, so the positions below do not depend on the size of the window.
    const QRect rect(0, 0, 600, 40);
    struct Case {
        const char* noteID;
        const char* count;
        bool lock;
        const char* time;
    };
    for (const Case& c : {Case{"O", "", false, "9:00"}, Case{"T", "2 versions", false, "8:30"},
                          Case{"L", "", true, "7:00"}}) {
        SCOPED_TRACE(c.noteID);
        const int row = rowOf(QString::fromLatin1(c.noteID));
        ASSERT_GE(row, 0);
        EXPECT_EQ(rows.count(row).toStdString(), c.count);
        EXPECT_EQ(rows.time(row), englishTime(c.time, "AM"));
        const ActivityListDelegate::ChangeParts parts = delegate.changeParts(rect, row);
        EXPECT_EQ(!parts.lock.isEmpty(), c.lock);
        // An unlocked row has no gap where a lock would be.
        EXPECT_EQ(parts.title.left(), c.lock ? 24 + 10 + 8 : 24);
        // The time sits 72 wide at the right, from x 504 to an edge 24 short of 600, and 24 high
        // with 8 above and below it in the row of 40.
        EXPECT_EQ(parts.time, QRect(600 - 24 - 72, 8, 72, 24));
        // Compared with the flag instead of merely expected, so an unlocked row that is announced
        // as locked fails too.
        EXPECT_TRUE(rows.data(rows.index(row), Qt::AccessibleTextRole)
                        .toString()
                        .startsWith(QStringLiteral("Locked, ")) == c.lock);
    }
}

TEST_F(AppViewTest, TheStatusLineTakesItsColourFromTheSavingStateAndEachProblemOffersSeeWhy) {
    struct Case {
        SavingState state;
        const char* line;
        PaletteColour colour;
        bool seeWhy;
    };
    const Case cases[] = {
        {SavingState::checking(), "Looking at your Bear notes", Palette::text, false},
        {SavingState::saving(0, 0), "Saving every change", Palette::text, false},
        {SavingState::firstSave(2, 5), "Saving your notes for the first time: 2 of 5", Palette::text, false},
        {SavingState::cannotReadBear(BearAccess::noPermission()), "Can\u2019t read your Bear notes",
         Palette::warning, true},
        {SavingState::stopped(SavingStop::diskFull()), "Saving has stopped: this computer's disk is full",
         Palette::warning, true},
    };
    int seeWhyRuns = 0;
    model.seeWhy = [&] { ++seeWhyRuns; };
    AppView& shown = show(AppPlace::activity);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        model.setSaving(c.state);
        settle();
        QLabel& status = shown.activity()->statusLabel();
        EXPECT_EQ(status.text(), QString::fromUtf8(c.line));
        EXPECT_EQ(status.palette().color(QPalette::WindowText), c.colour.current());
        PlainButton& seeWhy = shown.activity()->seeWhyButton();
        EXPECT_EQ(seeWhy.isVisible(), c.seeWhy);
        if (c.seeWhy) {
            // Starts each problem's count at zero, so the check asks for exactly one run per
            // click.
            seeWhyRuns = 0;
            click(seeWhy, {2, 2});
            EXPECT_EQ(seeWhyRuns, 1);
        }
    }
}

TEST_F(AppViewTest, TheBodyShowsTheProblemFirstThenTheEmptyLineThenTheDays) {
    AppView& shown = show(AppPlace::activity);
    ActivityView& page = *shown.activity();
    // An empty history: only the status line over the divider.
    EXPECT_FALSE(page.keptLabel().isVisible());
    EXPECT_FALSE(page.showsList());
    EXPECT_EQ(page.message().text(), ActivityView::noChanges);

    // With the table gone under its name, the next refresh fails. There are still no days, so the
    // same page could show either text, and the problem has to win over the line for no changes.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE versions RENAME TO hidden_versions"));
    model.refresh();
    settle();
    EXPECT_TRUE(model.days().empty());
    EXPECT_EQ(page.message().text(),
              QStringLiteral("The history could not be read. Your computer answered: no such "
                             "table: versions"));
    EXPECT_TRUE(page.message().isVisible());

    // The table gets its name back before the save, which writes to it.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE hidden_versions RENAME TO versions"));
    save("A", QStringLiteral("Apples"), "2024-06-02 09:00:00");
    model.refresh();
    settle();
    EXPECT_TRUE(page.showsList());
    EXPECT_TRUE(page.keptLabel().isVisible());
    EXPECT_TRUE(
        page.keptLabel().text().startsWith(QStringLiteral("1 note and 1 version kept on this computer.")));
}

} // namespace
} // namespace quillby
