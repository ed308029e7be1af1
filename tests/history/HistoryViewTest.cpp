/*
 * Shows a HistoryView on a model and store shared through the fixture, works it with clicks and
 * keys, and checks rows, header, text, notices and focus. openView prepares the model before it
 * builds and shows the view; rows are then found by the text they display. The view follows the
 * model, so tests change either side and let the events settle before looking. Restoring runs
 * through callbacks set on the model, some held back by a gate to examine the time in between, and
 * waitForRestore has to come before the outcome is checked.
 */
#include "history/HistoryView.h"

#include "ViewFixture.h"
#include "history/HistoryViewParts.h"
#include "history/NoteText.h"
#include "history/VersionListModel.h"
#include "history/VersionListView.h"
#include "store/SQLiteConnection.h"
#include "support/HistoryModelTestPeer.h"
#include "support/HistoryStoreTestPeer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <future>
#include <mutex>

namespace quillby {
namespace {

using namespace test;

class HistoryViewTest : public ViewFixture {
protected:
    // Versions on three days; yesterday afternoon three of them in one run.
    void saveDaysAndRuns() {
        // Yesterday's last three are 40 and 30 seconds apart and make one run. The one at 10:00 is
        // hours away and stays a row of its own. Each text ends in a different word, so each save
        // makes a new version.
        const std::pair<const char*, Seconds> versions[] = {
            {"first", daysAgo(2, 9, 0)},      {"second", daysAgo(1, 10, 0)},
            {"third", daysAgo(1, 16, 0, 0)},  {"fourth", daysAgo(1, 16, 0, 40)},
            {"fifth", daysAgo(1, 16, 1, 10)}, {"sixth", daysAgo(0, 11, 0)},
            {"seventh", daysAgo(0, 14, 30)},
        };
        for (const auto& [word, changed] : versions)
            save(QStringLiteral("N"), QStringLiteral("Plan"), QStringLiteral("# Plan\n") + word, changed);
    }

    // Level and note are set before the view exists, so it is built on a model that is already
    // filled. Opening a view for another note also switches the note of a view still alive, as
    // they share the model. The caller owns the view, which refers to the fixture's model.
    std::unique_ptr<HistoryView> openView(const QString& noteID, bool level, QSize size = {900, 600}) {
        model->setSavingIsLevel(level);
        model->open(noteID, store);
        auto view = std::make_unique<HistoryView>(*model);
        showActive(*view, size);
        settle();
        return view;
    }

    static QStringList rowTexts(const HistoryView& view) {
        QStringList texts;
        const VersionListModel& rows = view.versionRows();
        for (int i = 0; i < rows.rowCount(); ++i)
            texts << rows.index(i).data().toString();
        return texts;
    }

    // Clicks the middle of the row that reads `text`.
    static void clickRow(HistoryView& view, const QString& text) {
        // ASSERT_GE needs a function that returns void, and on failure it leaves only this helper,
        // not the calling test. If two rows read the same, the first one is clicked.
        const QStringList texts = rowTexts(view);
        const qsizetype row = texts.indexOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        const QRect rect = view.versionList().visualRect(view.versionRows().index(int(row)));
        // The point comes from the delegate's button rect and not from the row's own rect, as a
        // row can hold extra room that is not part of the button, such as the space below the last
        // one.
        click(*view.versionList().viewport(), view.versionDelegate().buttonRect(rect, int(row)).center());
        settle();
    }

    // Gives -1 when no row reads the text and also when the row holds no version, as with a day or
    // a run.
    static int64_t versionAt(const HistoryView& view, const QString& text) {
        const qsizetype row = rowTexts(view).indexOf(text);
        return row < 0 ? -1 : view.versionRows().row(int(row)).versionID().value_or(-1);
    }

    // The position counts pixels of the grabbed image, which are the coordinates of the widget at
    // a device pixel ratio of 1.
    static QColor colourInside(QWidget& widget, QPoint position) {
        return widget.grab().toImage().pixelColor(position);
    }

    RestoreOutcome restoredOutcome() const { return RestoreOutcome::restored(7, {}); }
};

TEST_F(HistoryViewTest, ListsTheNowRowDaysRunsAndVersions) {
    saveDaysAndRuns();
    const auto view = openView(QStringLiteral("N"), true);
    // The now row has taken the version of 14:30, so Today lists only the one of 11:00. The run
    // names AM or PM once, because both its ends fall in the same half of the day.
    EXPECT_EQ(rowTexts(*view),
              (QStringList{
                  QStringLiteral("Now, in Bear"),
                  QStringLiteral("Today"),
                  englishTime("11:00", "AM"),
                  QStringLiteral("Yesterday"),
                  QStringLiteral("4:00 to ") + englishTime("4:01", "PM") + QStringLiteral(", 3 versions"),
                  englishTime("10:00", "AM"),
                  QStringLiteral("Wednesday, Mar 13"),
                  englishTime("9:00", "AM"),
              }));
    EXPECT_TRUE(view->versionDelegate().runFitsOneLine(4));
    EXPECT_EQ(view->versionRows().index(4).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Shows each of these versions"));

    // Opening the run lists its members with seconds, and says what a click does now.
    clickRow(*view, rowTexts(*view)[4]);
    const QStringList opened = rowTexts(*view);
    // The eight rows from before and the three members of the run, which follow directly after the
    // run's row.
    ASSERT_EQ(opened.size(), 11);
    // Seconds are needed here, since two of the three members would otherwise both read 4:00.
    EXPECT_EQ(opened.mid(5, 3), (QStringList{englishTime("4:01:10", "PM"), englishTime("4:00:40", "PM"),
                                             englishTime("4:00:00", "PM")}));
    EXPECT_EQ(view->versionRows().index(4).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Hides these versions"));
    // Members are drawn indented, the picked one on the quiet fill with the accent bar.
    clickRow(*view, englishTime("4:00:40", "PM"));
    QWidget& rowsArea = *view->versionList().viewport();
    // Row 4 is the run and its members are rows 5 to 7, so row 6 is the one of 4:00:40 that was
    // just picked.
    const QRect member = view->versionList().visualRect(view->versionRows().index(6));
    // One pixel from the left edge lies on the accent bar, eight pixels in lies past it on the
    // fill.
    EXPECT_EQ(colourInside(rowsArea, member.topLeft() + QPoint(1, 4)), Palette::accent.current());
    EXPECT_EQ(colourInside(rowsArea, member.topLeft() + QPoint(8, 4)), Palette::fill.current());
    // Room below the last row only, also once an older version is listed after it.
    const auto height = [&](int row) {
        return view->versionList().visualRect(view->versionRows().index(row)).height();
    };
    // Row 10 is the last of the eleven and has 12 pixels more than row 5, an ordinary member.
    EXPECT_EQ(height(10), height(5) + 12);
    save(QStringLiteral("N"), QStringLiteral("Plan"), QStringLiteral("# Plan\nzeroth"), daysAgo(2, 8, 0));
    // load() keeps the pick, and with it the open run, so the new version becomes row 11. Row 10
    // has to give its extra room back, which fails if its height is remembered from before.
    model->load(QStringLiteral("N"));
    settle();
    ASSERT_EQ(rowTexts(*view).size(), 12);
    EXPECT_EQ(height(10), height(5));
    EXPECT_EQ(height(11), height(5) + 12);
}

TEST_F(HistoryViewTest, ARunTooNarrowForOneLineShowsItsCountBelowWithDigitGrouping) {
    HistoryStoreTestPeer::db(*store).run(
        QStringLiteral("INSERT INTO notes (id, title, locked, archived, trashed, mark, changed_at) "
                       "VALUES ('R', 'Busy', 0, 0, 0, 'm', 0)"));
    // The rows are written straight into the table, because saving an unchanged title and text
    // again would not make a new version. One transaction spares a commit for each of the 1,234
    // rows.
    HistoryStoreTestPeer::db(*store).transaction([&] {
        // Versions ten seconds apart all join one run. The last is 1233 * 10 = 12,330 seconds
        // after 11:40, which is 15:05:30 and gives the 3:05 PM expected below.
        for (int i = 0; i < 1234; ++i)
            HistoryStoreTestPeer::db(*store).run(
                QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, text, "
                               "content_hash) VALUES ('R', 1, ?, 'Busy', 'x', 'h')"),
                {SQLValue::real(daysAgo(0, 11, 40) + i * 10.0)});
    });
    const auto view = openView(QStringLiteral("R"), false);
    // The run holds the newest version, which is picked, so it is open.
    const QStringList texts = rowTexts(*view);
    // The header of the day, the row of the run and its 1,234 members.
    ASSERT_EQ(texts.size(), 2 + 1234);
    // The ends lie on both sides of noon, so AM and PM are each written out, unlike in a run
    // within one half of the day.
    EXPECT_EQ(texts[1], englishTime("11:40", "AM") + QStringLiteral(" to ") + englishTime("3:05", "PM") +
                            QStringLiteral(", 1,234 versions"));
    EXPECT_FALSE(view->versionDelegate().runFitsOneLine(1));
    // Row 2 is the first member and not the last row, so its height holds no extra room and can
    // serve as the measure of a single line.
    const int oneLine = view->versionList().visualRect(view->versionRows().index(2)).height(); // a member
    EXPECT_GT(view->versionList().visualRect(view->versionRows().index(1)).height(), oneLine);
}

TEST_F(HistoryViewTest, TheWritersNameGetsTheRoomItNeedsInTheDefaultWidth) {
    // Three versions on three days, so that none is in a run: the newest is the now row.
    const struct {
        const char* text;
        Seconds changed;
        const char* writer;
        // Whether the time and the writer's name are expected to share one line.
        bool oneLine;
    } cases[] = {
        {"a", daysAgo(2, 9, 0), "Claude", true},
        {"b", daysAgo(1, 9, 0), "Hermes, the research assistant", false},
        {"c", daysAgo(0, 9, 0), "Hermes, the research assistant of the whole team at work", false},
    };
    for (const auto& c : cases) {
        save(QStringLiteral("W"), QStringLiteral("Plan"), QString::fromLatin1(c.text), c.changed);
        // The writer is put in afterwards. The time identifies the version, and it matches because
        // the same number is used for saving and for searching.
        HistoryStoreTestPeer::db(*store).run(
            QStringLiteral("UPDATE versions SET changed_by = ? WHERE note_id = 'W' AND changed_at = ?"),
            {SQLValue::text(QString::fromUtf8(c.writer)), SQLValue::real(c.changed)});
    }
    const auto view = openView(QStringLiteral("W"), true);
    const VersionListModel& rows = view->versionRows();
    const auto heightOf = [&](int row) { return view->versionList().visualRect(rows.index(row)).height(); };
    // The room below the last row, which has to be taken off before heights can be compared.
    const int belowLastRow = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        int row = -1;
        // Rows are found by the writer's name, since it is the name and not the time that tells
        // these cases apart.
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.detail(i) == QStringLiteral("Changed by ") + QString::fromUtf8(c.writer))
                row = i;
        ASSERT_GE(row, 0);
        EXPECT_EQ(view->versionDelegate().versionFitsOneLine(row), c.oneLine);
        // Takes off what does not belong to the lines of text: the room below the last row, here
        // the oldest version, and 6 pixels of the now row, here the newest.
        const int height = heightOf(row) - (row == rows.rowCount() - 1 ? belowLastRow : 0) -
                           (rows.row(row).is(HistoryRow::Kind::now) ? 6 : 0);
        // Five pixels above and below one line of text. With a font 16 pixels high this is 26, so
        // a row counts as one line below 2 * 26 - 10 = 42 and as more than one above 26 + 8 = 34.
        const int oneLineHeight = 2 * 5 + view->versionList().fontMetrics().height();
        if (c.oneLine)
            EXPECT_LT(height, 2 * oneLineHeight - 10);
        else
            EXPECT_GT(height, oneLineHeight + 8);
    }
}

TEST_F(HistoryViewTest, HeaderSaysWhichVersionIsShownAndOffersWhatCanBeDone) {
    saveDaysAndRuns();
    save(QStringLiteral("T"), QStringLiteral("Old"), QStringLiteral("gone soon"), daysAgo(0, 9, 15), true);
    // Both callbacks are set, so which button shows depends on the note and the picked version
    // alone.
    model->restorer = [](int64_t) { return RestoreOutcome::restored(1, {}); };
    model->putter = model->restorer;
    const QColor background = Palette::background.current();
    const QColor pastFill = Palette::pastFill.current();

    const struct {
        const char* note;
        bool level;
        const char* pick; // a row to click first, or none for the newest version
        QString header;
        // past means the header is coloured as showing a former state. It also holds for the
        // newest version when the model is not level or the note is in the trash.
        bool past, restore, putBack;
    } cases[] = {
        {"N", true, nullptr,
         QStringLiteral("As it is in Bear now, last changed today at ") + englishTime("2:30", "PM"), false,
         false, false},
        {"N", true, "11:00", QStringLiteral("As it was today at ") + englishTime("11:00", "AM"), true, true,
         false},
        // Not level with Bear: no now row, and even the newest version can be restored.
        {"N", false, nullptr, QStringLiteral("As it was today at ") + englishTime("2:30", "PM"), true, true,
         false},
        {"T", true, nullptr,
         QStringLiteral("In Bear\u2019s trash, as it was today at ") + englishTime("9:15", "AM"), true, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        const auto view = openView(QString::fromLatin1(c.note), c.level);
        if (c.pick)
            clickRow(*view, englishTime(c.pick, "AM"));
        ASSERT_TRUE(view->header().isVisible());
        EXPECT_EQ(view->headerText().text(), c.header);
        EXPECT_EQ(view->header().isPast(), c.past);
        // A point near the corner, to meet the header's own background and not its text.
        EXPECT_EQ(colourInside(view->header(), QPoint(4, 4)), c.past ? pastFill : background);
        EXPECT_EQ(view->headerText().textColour(),
                  (c.past ? Palette::warning : Palette::secondaryText).current());
        EXPECT_EQ(view->restoreButton().isVisible(), c.restore);
        EXPECT_EQ(view->putBackButton().isVisible(), c.putBack);
        // The now row needs a level model and a note in its place. T is opened as level too, but
        // lies in the trash and so has none.
        EXPECT_EQ(rowTexts(*view).first() == QStringLiteral("Now, in Bear"), c.level && c.note[0] == 'N');
    }
}

TEST_F(HistoryViewTest, WithoutCallbacksNothingCanBeRestoredOrPutBack) {
    saveDaysAndRuns();
    // Not level, so that even the newest version could be restored. The missing callback is then
    // the one thing that hides the button.
    const auto view = openView(QStringLiteral("N"), false);
    EXPECT_FALSE(view->restoreButton().isVisible());
    EXPECT_FALSE(view->putBackButton().isVisible());
}

TEST_F(HistoryViewTest, DetailAreaExplainsWhatItCannotShow) {
    // Saved without a text, which is how a locked note arrives. The second one has no title
    // either, so its message has to do without a name.
    save(QStringLiteral("L"), QStringLiteral("Secret"), std::nullopt, daysAgo(0, 10, 0));
    save(QStringLiteral("E"), QString(), std::nullopt, daysAgo(0, 10, 0));
    save(QStringLiteral("P"), QStringLiteral("Plain"), QStringLiteral("plain"), daysAgo(0, 10, 0));
    const QString lockedMessage =
        QStringLiteral("Its saved versions are kept locked too, so their text is never shown here.");
    const struct {
        const char* note;
        QString title;
        std::optional<QString> message;
        bool header;
    } cases[] = {
        {"L", QStringLiteral("\u201CSecret\u201D is locked in Bear."), lockedMessage, true},
        {"E", QStringLiteral("This note is locked in Bear."), lockedMessage, true},
        {"missing", QStringLiteral("No saved version to show."), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto view = openView(QString::fromLatin1(c.note), true);
        // There is no text widget at all while a message takes its place, so callers have to check
        // the pointer.
        EXPECT_EQ(view->noteText(), nullptr);
        EXPECT_TRUE(view->message().isVisible());
        EXPECT_EQ(view->message().title(), c.title);
        EXPECT_EQ(view->message().message(), c.message);
        // A locked version still has a date to show, and so keeps its header. The note that was
        // not saved has no version and no header.
        EXPECT_EQ(view->header().isVisible(), c.header);
    }

    // A failed read of the history is shown in place of the version; the loaded version keeps its header.
    const auto view = openView(QStringLiteral("P"), true);
    ASSERT_NE(view->noteText(), nullptr);
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE versions RENAME TO hidden_versions"));
    // The model keeps the loaded content when a load fails, but the view puts the problem before
    // it and takes the text away.
    model->load(QStringLiteral("P"));
    settle();
    EXPECT_EQ(view->noteText(), nullptr);
    EXPECT_EQ(view->message().title(), QStringLiteral("The history could not be read."));
    EXPECT_EQ(view->message().message(), QStringLiteral("Your computer answered: no such table: versions"));
    EXPECT_TRUE(view->header().isVisible());
}

TEST_F(HistoryViewTest, TheFirstVersionIsRenderedOnceTheTextHasItsWidthAndScrollsToItsChange) {
    save(QStringLiteral("H"), QStringLiteral("Harvest"), harvestNote(QStringLiteral("Beans")),
         daysAgo(1, 9, 0));
    save(QStringLiteral("H"), QStringLiteral("Harvest"), harvestNote(QStringLiteral("Peas")),
         daysAgo(0, 9, 0));
    model->setShowsChanges(true);
    model->open(QStringLiteral("H"), store);
    // Built without openView, which would show it at once. Before it is shown the text has no
    // final width, so rendering now would lay it out wrongly and have to be repeated.
    HistoryView view(*model);
    ASSERT_NE(view.noteText(), nullptr);
    EXPECT_EQ(view.noteText()->renders(), 0);

    showActive(view, {900, 600});
    settle();
    NoteText& text = *view.noteText();
    EXPECT_EQ(text.renders(), 1);
    // The document is wrapped at the width of the visible area, on which the position of the first
    // change depends.
    EXPECT_EQ(text.document()->textWidth(), text.viewport()->width());
    const auto range = firstChangedRange(*text.document());
    ASSERT_TRUE(range.has_value());
    QTextCursor cursor(text.document());
    cursor.setPosition(range->first);
    // The cursor's rect is measured from the top of the visible area, so the first change has been
    // scrolled to 90 pixels below it. The note has to be long enough to scroll that far.
    EXPECT_EQ(text.cursorRect(cursor).top(), 90);
}

TEST_F(HistoryViewTest, ShowChangesFollowsTheModelAndWritesIt) {
    saveDaysAndRuns();
    save(QStringLiteral("S"), QStringLiteral("Spaced"), QStringLiteral("one two"), daysAgo(0, 9, 0));
    // Differs from the version before by one more blank and nothing else.
    save(QStringLiteral("S"), QStringLiteral("Spaced"), QStringLiteral("one  two"), daysAgo(0, 10, 0));
    model->setShowsChanges(true);

    const auto view = openView(QStringLiteral("N"), true);
    QCheckBox& box = view->showChanges();
    ASSERT_TRUE(box.isVisible());
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.text(), QStringLiteral("Show changes"));
    EXPECT_EQ(
        box.accessibleDescription(),
        QStringLiteral("Marks what this version added and removed, compared with the one saved before it"));
    ASSERT_NE(view->noteText(), nullptr);
    EXPECT_TRUE(view->noteText()->coordinator().marked);

    // The click goes through the box into the model, and the text is then shown without marks.
    // Box, model and text have to agree afterwards.
    box.click();
    settle();
    EXPECT_FALSE(model->showsChanges());
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(view->noteText()->coordinator().marked);

    // The oldest version has nothing before it: neither the box nor a note about spacing.
    clickRow(*view, englishTime("9:00", "AM"));
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(view->spacingNote().isVisible());

    // Only blanks changed: a note in place of the box, while changes are shown. Only the way an accent is
    // written changed: the same text, so no note and the box as ever.
    save(QStringLiteral("U"), QStringLiteral("Café"), QStringLiteral("caf\u00E9 menu"), daysAgo(0, 9, 0));
    save(QStringLiteral("U"), QStringLiteral("Café"), QStringLiteral("cafe\u0301 menu"), daysAgo(0, 10, 0));
    // Needed because the click above turned the changes off, and the note about spacing appears
    // only while they are shown.
    model->setShowsChanges(true);
    for (const auto& [note, spacing] : {std::pair{"S", true}, std::pair{"U", false}}) {
        SCOPED_TRACE(note);
        const auto shown = openView(QString::fromLatin1(note), true);
        EXPECT_EQ(shown->spacingNote().isVisible(), spacing);
        if (spacing) {
            EXPECT_EQ(shown->spacingNote().text(), QStringLiteral("Only spacing changed"));
        }
        // The note stands in place of the box, so exactly one of the two is visible here.
        EXPECT_EQ(shown->showChanges().isVisible(), !spacing);
    }
}

TEST_F(HistoryViewTest, TheKeysPickVersionsAndOpenRunsAndTheListKeepsTheFocus) {
    saveDaysAndRuns();
    const auto view = openView(QStringLiteral("N"), true);
    // The list has the keys as soon as the view is shown, without a click.
    ASSERT_TRUE(view->listHasKeys());
    VersionListView& list = view->versionList();
    const int64_t newest = *model->picked();
    const int64_t eleven = versionAt(*view, englishTime("11:00", "AM"));
    const int64_t ten = versionAt(*view, englishTime("10:00", "AM"));
    const int64_t oldest = versionAt(*view, englishTime("9:00", "AM"));
    const QString run =
        QStringLiteral("4:00 to ") + englishTime("4:01", "PM") + QStringLiteral(", 3 versions");

    // The run row between eleven and ten is a stop of its own: the pick stays, Right and Left, Return and
    // Space open and close it.
    const struct {
        int key;
        int64_t picked;
        bool onRun;
        int rows;
    } steps[] = {
        {Qt::Key_Up, newest, false, 8}, // nothing above the first row
        {Qt::Key_Down, eleven, false, 8},  {Qt::Key_Down, eleven, true, 8},
        {Qt::Key_Right, eleven, true, 11}, {Qt::Key_Right, eleven, true, 11},
        {Qt::Key_Left, eleven, true, 8},   {Qt::Key_Return, eleven, true, 11},
        {Qt::Key_Space, eleven, true, 8},  {Qt::Key_Down, ten, false, 8},
        {Qt::Key_Left, ten, false, 8},     {Qt::Key_Down, oldest, false, 8},
        {Qt::Key_Down, oldest, false, 8}, // nothing below the last
        {Qt::Key_Up, ten, false, 8},       {Qt::Key_Up, ten, true, 8},
    };
    for (const auto& step : steps) {
        press(list, step.key);
        settle();
        EXPECT_EQ(model->picked(), step.picked) << step.key;
        // The current row and the picked version are separate. On the run's row the keys are
        // there, while the model still holds the version picked before.
        EXPECT_EQ(list.currentIndex().data().toString() == run, step.onRun) << step.key;
        EXPECT_EQ(rowTexts(*view).size(), step.rows) << step.key;
        EXPECT_TRUE(view->listHasKeys());
    }
    // The steps end on the run's row with 10:00 still picked. Going up once more passes over the
    // header Yesterday and picks 11:00.
    press(list, Qt::Key_Up);
    settle();
    EXPECT_EQ(model->picked(), eleven);

    // A click on a run row only opens it; the pick and the focus stay.
    view->showChanges().setFocus();
    // The focus has to be away from the list first, or a click that wrongly took it would go
    // unnoticed.
    ASSERT_FALSE(view->listHasKeys());
    clickRow(*view, run);
    EXPECT_EQ(model->picked(), eleven);
    EXPECT_FALSE(view->listHasKeys());
    EXPECT_EQ(rowTexts(*view).size(), 11);
    // A click on a version row picks it and gives the list the keys.
    clickRow(*view, englishTime("4:00:40", "PM"));
    EXPECT_EQ(model->picked(), versionAt(*view, englishTime("4:00:40", "PM")));
    EXPECT_TRUE(view->listHasKeys());
}

TEST_F(HistoryViewTest, TabGoesFromTheHeaderToTheTextThenToTheVersions) {
    saveDaysAndRuns();
    const auto view = openView(QStringLiteral("N"), true);
    press(view->versionList(), Qt::Key_Down);
    settle();
    ASSERT_TRUE(view->showChanges().isVisible());
    // No restorer is set, so the header shows no restore button after the box and the text is the
    // next stop.
    view->showChanges().setFocus(Qt::TabFocusReason);
    QStringList order;
    // Three tries at most, so a tab order that misses the list ends the loop and fails the
    // comparison instead of running on.
    for (int i = 0; i < 3 && !view->versionList().hasFocus(); ++i) {
        press(*QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"noteText", "versionList"}));
    // Qt keeps and owns this interface, so the test must not delete it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view->versionList());
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Versions"));
}

TEST_F(HistoryViewTest, PickingByKeyScrollsJustFarEnoughToShowTheRow) {
    // Each version lies on a day of its own, so there are no runs, and the rows go far beyond the
    // 300 pixels of the window.
    for (int i = 0; i < 40; ++i)
        save(QStringLiteral("M"), QStringLiteral("Many"), QStringLiteral("text %1").arg(i),
             daysAgo(i, 12, 0));
    const auto view = openView(QStringLiteral("M"), true, {700, 300});
    VersionListView& list = view->versionList();
    const QRect visible = list.viewport()->rect();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);

    // Worked out anew at each call, since the rect moves as the list scrolls. It needs a pick that
    // is listed, because neither the pick nor its row is checked for being empty.
    const auto pickedRect = [&] {
        return list.visualRect(
            view->versionRows().index(*view->versionRows().rowOfVersion(*model->picked())));
    };
    // Moving within the first screenful scrolls nothing.
    press(list, Qt::Key_Down);
    settle();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    for (int i = 0; i < 12; ++i) {
        press(list, Qt::Key_Down);
        settle();
        EXPECT_TRUE(visible.contains(pickedRect())) << i;
    }
    // Just far enough: the row rests at the bottom edge.
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    // Had the list scrolled further than needed, for example to centre the row, the two bottoms
    // would differ.
    EXPECT_EQ(pickedRect().bottom(), visible.bottom());
    // Going back up to a row that is in view moves nothing.
    const int scrolled = list.verticalScrollBar()->value();
    // The row above was shown in full before the last step, so picking it leaves the scroll bar
    // where it is.
    press(list, Qt::Key_Up);
    settle();
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
}

TEST_F(HistoryViewTest, RestoreShowsItsNoticeWithUndo) {
    saveDaysAndRuns();
    // The restorer runs on another thread while the test goes on, so the list of calls is read and
    // written under this lock.
    std::mutex lock;
    std::vector<int64_t> calls;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Waits until the test opens the gate. The first call stands for the restore and reports one
    // attachment missing, the second for its undo.
    model->restorer = [&, opened](int64_t id) {
        opened.wait();
        std::lock_guard guard(lock);
        calls.push_back(id);
        return calls.size() == 1 ? RestoreOutcome::restored(42, {QStringLiteral("a.png")})
                                 : RestoreOutcome::restored(43, {});
    };
    const auto view = openView(QStringLiteral("N"), true);
    clickRow(*view, englishTime("11:00", "AM"));
    const int64_t eleven = *model->picked();
    ASSERT_TRUE(view->restoreButton().isEnabled());
    EXPECT_EQ(view->restoreButton().text(), QStringLiteral("Restore this version"));
    EXPECT_EQ(view->restoreButton().accessibleDescription(),
              QStringLiteral("Puts this version into Bear right away. It can be undone."));

    view->restoreButton().click();
    settle();
    EXPECT_TRUE(view->restoreButton().isVisible());
    EXPECT_FALSE(view->restoreButton().isEnabled()); // while restoring
    // A disabled button ignores click(), and the single call found below confirms that no second
    // restore was queued.
    view->restoreButton().click();                   // a second press starts nothing
    // The gate stays open from here on, so the undo further down does not wait.
    gate.set_value();
    waitForRestore();
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(calls, std::vector<int64_t>{eleven});
    }
    NoticeBar& bar = view->noticeBar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.text(), QStringLiteral("Restored to today at ") + englishTime("11:00", "AM") +
                              QStringLiteral(". One attachment could not be put back: a.png."));
    ASSERT_TRUE(bar.undoButton().isVisible());
    EXPECT_EQ(bar.undoButton().accessibleDescription(),
              QStringLiteral("Puts back what Bear had before the restore"));
    EXPECT_TRUE(view->restoreButton().isEnabled());

    bar.undoButton().click();
    waitForRestore();
    {
        std::lock_guard guard(lock);
        // Undo restores version 42, the id that the first outcome handed back, and not the version
        // picked in the list.
        EXPECT_EQ(calls, (std::vector<int64_t>{eleven, 42}));
    }
    EXPECT_EQ(bar.text(), QStringLiteral("Undone. The note is as it was before the restore."));
    EXPECT_FALSE(bar.undoButton().isVisible());
}

TEST_F(HistoryViewTest, RestoreByKeysHandsTheKeysToUndoAndUndoneBackToTheVersions) {
    saveDaysAndRuns();
    // Answers with an id different from the one it was given, so that the undo has a version of
    // its own to restore.
    model->restorer = [](int64_t id) { return RestoreOutcome::restored(id + 1, {}); };
    const auto view = openView(QStringLiteral("N"), true);
    clickRow(*view, englishTime("11:00", "AM"));
    // Focus and Space take the way of a keyboard user. The button is disabled while restoring and
    // cannot keep the focus, so the keys have to be handed on to another control.
    view->restoreButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&view->restoreButton(), Qt::Key_Space);
    waitForRestore();
    PlainButton& undo = view->noticeBar().undoButton();
    ASSERT_TRUE(undo.isVisible());
    EXPECT_TRUE(undo.hasFocus()) << "the keys are on Undo";

    QTest::keyClick(&undo, Qt::Key_Space);
    waitForRestore();
    EXPECT_EQ(view->noticeBar().text(), QStringLiteral("Undone. The note is as it was before the restore."));
    EXPECT_FALSE(undo.isVisible());
    // Undo is hidden once it is done. Without a new place for the focus, the arrow keys would lead
    // nowhere.
    EXPECT_TRUE(view->listHasKeys()) << "Undo gone, the keys are on the versions";
}

TEST_F(HistoryViewTest, UndoAfterSwitchingNotesLeavesTheOtherNotesPick) {
    saveDaysAndRuns();
    save(QStringLiteral("O"), QStringLiteral("Other"), QStringLiteral("other, older"), daysAgo(0, 8, 0));
    save(QStringLiteral("O"), QStringLiteral("Other"), QStringLiteral("other, newer"), daysAgo(0, 9, 0));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Gives 42 for the restore and, when asked for 42 by the undo, 43. The gate holds back only
    // the first call, as it is open by the time of the second.
    model->restorer = [opened](int64_t id) {
        opened.wait();
        return RestoreOutcome::restored(id == 42 ? 43 : 42, {});
    };
    const auto view = openView(QStringLiteral("N"), true);
    clickRow(*view, englishTime("11:00", "AM"));
    // Starts the restore for note N, which is held at the gate while the model goes on to another
    // note.
    view->restoreButton().click();
    settle();
    // While Bear is written, the user goes to another note and picks its older version.
    model->open(QStringLiteral("O"), store);
    settle();
    clickRow(*view, englishTime("8:00", "AM"));
    const std::optional<int64_t> otherPick = model->picked();
    gate.set_value();
    waitForRestore();
    // The notice appears although another note is open by now, so its Undo still concerns note N.
    ASSERT_TRUE(view->noticeBar().undoButton().isVisible());

    view->noticeBar().undoButton().click();
    waitForRestore();
    EXPECT_EQ(view->noticeBar().text(), QStringLiteral("Undone. The note is as it was before the restore."));
    // The undo must not bring N back or move the pick. Model, list and header are checked one by
    // one, as each could follow the undo without the others.
    EXPECT_EQ(model->note()->id, QStringLiteral("O"));
    EXPECT_EQ(model->picked(), otherPick);
    EXPECT_EQ(view->versionRows().picked(), otherPick);
    EXPECT_EQ(view->headerText().text(), QStringLiteral("As it was today at ") + englishTime("8:00", "AM"));
}

TEST_F(HistoryViewTest, AFailureNoticeOffersNoUndoAndGoesWithTheNextPick) {
    saveDaysAndRuns();
    model->restorer = [](int64_t) {
        return RestoreOutcome::failed(RestoreFailure::of(RestoreFailure::Kind::noAnswer));
    };
    const auto view = openView(QStringLiteral("N"), true);
    clickRow(*view, englishTime("11:00", "AM"));
    view->restoreButton().click();
    waitForRestore();
    ASSERT_TRUE(view->noticeBar().isVisible());
    EXPECT_EQ(view->noticeBar().text(), QStringLiteral("Not restored. Bear did not answer."));
    EXPECT_FALSE(view->noticeBar().undoButton().isVisible());
    // No timer was started, so a failure stays on show until the user picks another version, while
    // the notice that Bear already has a version goes by itself.
    EXPECT_TRUE(noticeTimers.empty());

    clickRow(*view, englishTime("10:00", "AM"));
    EXPECT_FALSE(view->noticeBar().isVisible());
}

TEST_F(HistoryViewTest, NoControlShowsATooltip) {
    saveDaysAndRuns();
    model->restorer = [](int64_t) { return RestoreOutcome::alreadySo(); };
    const auto view = openView(QStringLiteral("N"), false);
    // findChildren goes through the whole tree and includes hidden widgets, so controls that are
    // not on show are checked as well.
    for (const QWidget* widget : view->findChildren<QWidget*>())
        EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->metaObject()->className();
    // Rows are not widgets and get their tooltips from the model's data, so they have to be asked
    // separately.
    for (int i = 0; i < view->versionRows().rowCount(); ++i)
        EXPECT_FALSE(view->versionRows().index(i).data(Qt::ToolTipRole).isValid());
}

TEST_F(HistoryViewTest, ARedrawThatChangesNothingLeavesTextAndListAlone) {
    for (int i = 0; i < 40; ++i)
        save(QStringLiteral("M"), QStringLiteral("Many"), QStringLiteral("text %1").arg(i),
             daysAgo(i, 12, 0));
    const auto view = openView(QStringLiteral("M"), true, {700, 300});
    ASSERT_NE(view->noteText(), nullptr);
    const int renders = view->noteText()->renders();
    // The picked version is at the top, so a redraw that scrolled to it again would take the list
    // back from 200.
    view->versionList().verticalScrollBar()->setValue(200);
    // A reload and a notice coming and going redraw the page with the same rows and version.
    model->load(QStringLiteral("M"));
    HistoryModelTestPeer::show(*model, RestoreNotice::alreadySo());
    settle();
    EXPECT_EQ(view->noticeBar().text(), QStringLiteral("Bear already has this version."));
    ASSERT_EQ(noticeTimers.size(), 1u);
    // The fixture collects the timers instead of letting them run. Calling this one ends the
    // notice at once.
    noticeTimers.front()();
    settle();
    EXPECT_FALSE(view->noticeBar().isVisible());
    EXPECT_EQ(view->versionList().verticalScrollBar()->value(), 200);
    // The same count as before means that the text was not laid out again, which could have cost
    // the reader their place in it.
    EXPECT_EQ(view->noteText()->renders(), renders);
}

} // namespace
} // namespace quillby
