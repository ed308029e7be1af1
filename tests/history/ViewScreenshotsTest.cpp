// Writes pictures of the history page and the note lists for a person to look at.
#include "ViewFixture.h"
#include "history/FindNoteModel.h"
#include "history/FindNoteView.h"
#include "history/HistoryView.h"
#include "history/VersionListView.h"
#include "support/HistoryModelTestPeer.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace quillby {
namespace {

using namespace test;

// The text from which the older versions of the garden note are made. It mixes a heading, bullets,
// tasks, a quote, a table, a link and a tag, so one picture shows how each is drawn.
const QString olderText = QStringLiteral(R"(# Garden plan
Spring work for the **vegetable beds**, in the order it has to happen.

## Beds
- Dig the north bed and add compost
- Sow peas along the fence
- [ ] Order seed potatoes
- [x] Mend the cold frame

> Frost is likely until the middle of April.

| Bed | Crop |
|---|---|
| North | Peas |
| South | Beans |

See the [seed list](https://example.com/seeds) and #garden notes.)");

// Differs from the older text in several kinds of place: inside bold words, twice within one
// bullet, in a whole added task, in the quote and in a table cell. Together they show how changes
// are marked in each sort of block.
const QString newerText = QStringLiteral(R"(# Garden plan
Spring work for the **vegetable and herb beds**, in the order it has to happen.

## Beds
- Dig the north bed and add compost
- Sow early peas along the south fence
- [ ] Order seed potatoes
- [x] Mend the cold frame
- [ ] Plant the rhubarb crowns

> Frost is likely until the end of April.

| Bed | Crop |
|---|---|
| North | Peas |
| South | Broad beans |

See the [seed list](https://example.com/seeds) and #garden notes.)");

// Adds a folder for pictures to the fixture's store and model. The tests assert little about what
// is drawn: they fail when a picture can't be made or written, and the look is left to a person.
class ViewScreenshotsTest : public ViewFixture {
protected:
    // The base set-up comes first because it creates the model and points the settings at the
    // temporary home. A failed assertion here makes GoogleTest skip the test body, so no picture
    // is attempted without a folder.
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Settles before grabbing, so that pending work reaches the widget before its picture is
    // taken. The image format follows from the ending of the name. A failed assertion leaves only
    // this function, and the calling test goes on to its next picture.
    void write(QWidget& widget, const QString& name) {
        settle();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString path = folder + u'/' + name;
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(path));
    }

    // The macro has to be defined by the build as a string literal. The folder lies outside the
    // temporary home, so the pictures outlast the test, and a later run replaces those of the same
    // name.
    const QString folder = QStringLiteral(QUILLBY_SCREENSHOT_DIR);
};

TEST_F(ViewScreenshotsTest, HistoryPageInBothAppearancesWithAndWithoutChanges) {
    // Sections 0 to 8 are the first nine lines, which end after the tasks, so the oldest version
    // lacks the quote, the table and the last line.
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), olderText.section(u'\n', 0, 8),
         daysAgo(6, 10, 5));
    // This version and the next two were changed at 16:00:00, 16:00:35 and 16:01:20. The steps of
    // 35 and 45 seconds are both under the gap, so the three form one run although its ends are 80
    // seconds apart.
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), olderText, daysAgo(1, 16, 0, 0));
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), olderText + QStringLiteral("\nMore"),
         daysAgo(1, 16, 0, 35));
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), olderText + QStringLiteral("\nMore."),
         daysAgo(1, 16, 1, 20));
    // Announced before the save that follows and with the same change time, 09:40, so the store
    // already knows of the expected change when that version arrives.
    store->expectAIChange(QStringLiteral("G"), QStringLiteral("Writing Aid"), daysAgo(0, 9, 40));
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), newerText, daysAgo(0, 9, 40));
    save(QStringLiteral("G"), QStringLiteral("Garden plan"), newerText + QStringLiteral("\n"),
         daysAgo(0, 14, 10));
    // Returns a finished result without writing to a note, so nothing outside the test can be
    // touched.
    model->restorer = [](int64_t) { return RestoreOutcome::restored(1, {}); };
    model->setSavingIsLevel(true);
    model->open(QStringLiteral("G"), store);
    HistoryView view(*model);
    showActive(view, {1000, 640});
    // An older version, so that the header offers the restore button.
    press(view.versionList(), Qt::Key_Down);
    settle();

    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Lives for one pass of the loop, so the object for light is destroyed before the one for
        // dark is made.
        Appearing shown(appearance);
        const QString tone =
            appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        model->setShowsChanges(true);
        // The notice is put up directly, with no restore behind it. Its time matches the last
        // change of yesterday's run, 16:01.
        HistoryModelTestPeer::show(
            *model, RestoreNotice::restored(QStringLiteral("yesterday at 4:01\u202FPM"), 3, {}));
        write(view, QStringLiteral("history-%1-changes.png").arg(tone));
        model->setShowsChanges(false);
        // Dereferences the current pick, so a row must have been picked by the key press above.
        model->pick(*model->picked()); // keeps the pick
        // The fixture only collects the notice callbacks and never runs them itself. Calling the
        // newest one stands for its time running out, so the plain picture is taken without the
        // notice. It relies on the notice above having added a callback, as `back()` on an empty
        // vector is undefined.
        noticeTimers.back()();
        write(view, QStringLiteral("history-%1-plain.png").arg(tone));
    }

    // The note as it is in Bear now, with yesterday's run open.
    press(view.versionList(), Qt::Key_Up);
    for (const HistoryRow& row : model->rows())
        if (row.is(HistoryRow::Kind::run))
            model->toggleRun(row.group);
    // Taken after the loop, when the dark appearance object is gone and changes are still switched
    // off from the last pass.
    write(view, QStringLiteral("history-light-now.png"));
}

// The notes cover the cases a list row has to draw: several versions, an empty title, a locked
// note, an old date, a trashed note, and one both trashed and gone.
TEST_F(ViewScreenshotsTest, BothNoteLists) {
    // The fields are id, title, change time, locked and trashed, in the order in which the loop
    // below unpacks them.
    const std::tuple<const char*, const char*, Seconds, bool, bool> saved[] = {
        {"A", "Garden plan", daysAgo(0, 14, 10), false, false},
        {"B", "Reading list", daysAgo(0, 9, 2), false, false},
        {"C", "", daysAgo(1, 18, 30), false, false},
        {"D", "Passwords and keys", daysAgo(3, 8, 0), true, false},
        {"E", "Recipes: bread", daysAgo(40, 12, 0), false, false},
        {"T", "Old shopping list", daysAgo(0, 8, 0), false, true},
        {"U", "Meeting notes, March", daysAgo(9, 16, 45), false, true},
    };
    for (const auto& [id, title, changed, locked, trashed] : saved) {
        const std::optional<QString> text = locked ? std::nullopt : std::optional(QStringLiteral("text"));
        // Note A gets three versions, at 13:50, 14:00 and 14:10, and the others get one. The
        // appended number makes A's texts differ. A locked note keeps an absent text, for which
        // the fixture saves a sealed copy instead.
        for (int i = id[0] == 'A' ? 2 : 0; i >= 0; --i) // the newest saved last
            save(QString::fromLatin1(id), QString::fromUtf8(title), text ? *text + QString::number(i) : text,
                 changed - i * 600.0, trashed);
    }
    // Has to follow the saves, since the note must be in the store to be marked. T stays merely
    // trashed.
    store->markGone({QStringLiteral("U")}, daysAgo(0, 7, 0));

    for (const NotePlace place : {NotePlace::inBear, NotePlace::noLongerInBear}) {
        FindNoteModel notes;
        notes.setStore(store);
        notes.setPlace(place);
        notes.reload();
        FindNoteView view(notes, [](const NoteSummary&) {});
        // Clock and calendar can be replaced only once the view exists, so the refresh has to come
        // after both. Without it, rows already built could show dates relative to the real time.
        view.clock = [] { return fixedNow; };
        view.calendar = testCalendar;
        view.refresh();
        showActive(view, {520, 420});
        const QString name =
            place == NotePlace::inBear ? QStringLiteral("notes-all") : QStringLiteral("notes-trashed");
        write(view, name + QStringLiteral(".png"));
        // Declared after the light picture, so the same view is drawn twice. It ends with this
        // pass, before the next place is shown.
        Appearing dark(Appearance::dark);
        write(view, name + QStringLiteral("-dark.png"));
    }
}

// Items with numbers of one and two digits, some long enough to wrap.
QString numberedNote(bool newer) {
    QStringList text{QStringLiteral("# Bread, step by step")};
    for (int i = 1; i <= 14; ++i) {
        // One `arg` call fills both places marked %1 with the same number.
        QString step = QStringLiteral("%1. Step %1").arg(i);
        // Items 9 and 10 wrap on either side of the step from one digit to two, so their wrapped
        // lines can be compared. Item 12 wraps too and is the only one that changes.
        if (i == 9 || i == 10 || i == 12)
            step +=
                QStringLiteral(": fold the dough from the edges to the middle, turn it over and let it rest "
                               "under a cloth until it has grown by half");
        if (newer && i == 12)
            step += QStringLiteral(", about an hour");
        text << step;
    }
    return text.join(u'\n');
}

QString rightToLeftNote(bool newer) {
    // The newer text has one more bullet, between the eggs and the numbered items, and is
    // otherwise the same. The long nested item and the quote are there to wrap.
    return QStringLiteral("# רשימת קניות\n"
                          "- חלב ולחם\n"
                          "  - לחם מלא מהמאפייה שליד הבית, אם נשאר עוד משהו על המדף אחרי הצהריים ביום שישי, "
                          "ואם לא אז לחם אחר מהסופרמרקט\n"
                          "- ביצים\n") +
           (newer ? QStringLiteral("- תפוחים ירוקים\n") : QString()) +
           QStringLiteral("1. לקנות פירות\n"
                          "2. לבשל ארוחת ערב\n"
                          "> הערה: החנות נסגרת מוקדם ביום שישי, ולכן כדאי לצאת לפני הצהריים כדי להספיק הכול "
                          "ולחזור הביתה לפני שמתחיל הגשם.\n"
                          "A line in English for comparison.");
}

// Notes that are easy to lay out wrongly, each on the history page with its changes marked, in both
// appearances: a late change in a long table scrolled into view, numbers past 9 with wrapped lines, a
// right-to-left note with nested items and a quote, lines that end in carriage returns, an image as wide as
// the text in a narrow window.
TEST_F(ViewScreenshotsTest, NotesThatAreEasyToLayOutWrongly) {
    QTemporaryDir bear;
    ASSERT_TRUE(bear.isValid());
    // A new image holds undefined pixels, so it is filled before the frame is painted.
    QImage picture(460, 300, QImage::Format_RGB32);
    picture.fill(QColor("#8FB996"));
    {
        // A frame, so that a picture cut at the right shows it.
        QPainter painter(&picture);
        // Four bars 8 pixels thick: the lower one starts at 300 - 8 = 292 and the right one at 460
        // - 8 = 452.
        painter.fillRect(0, 0, 460, 8, QColor("#C0392B"));
        painter.fillRect(0, 292, 460, 8, QColor("#C0392B"));
        painter.fillRect(0, 0, 8, 300, QColor("#C0392B"));
        painter.fillRect(452, 0, 8, 300, QColor("#C0392B"));
    }
    const QString picturePath = bear.filePath(QStringLiteral("Garden.png"));
    ASSERT_TRUE(picture.save(picturePath));
    // The size is read from the written file, so this has to come after the picture is saved.
    const std::vector<BearFile> pictureFile{
        BearFile{"F1", "Garden.png", QFileInfo(picturePath).size(), picturePath, std::nullopt, std::nullopt}};
    const QString beds = QStringLiteral("# The beds in June\nThe north bed from the shed:\n");
    // Lines ending in a carriage return and a line feed, as a note from another system may have them.
    const QString errands =
        QStringLiteral("# Errands\r\n- Fetch the bread\r\n---\r\n| Shop | Item |\r\n|---|---|\r\n"
                       "| Baker | Rye |\r\nCall the garage about the car\r\n");

    // Each entry gives two texts of one note, the window size and the attached files. In the long
    // table only the row of bed 36 differs. For the carriage returns, "car\r" is matched without
    // its line feed, which stays behind and ends the added line, so the new text keeps the same
    // line endings throughout.
    const struct {
        const char* name;
        QString older, newer;
        QSize size;
        std::vector<BearFile> files;
    } notes[] = {
        {"long-table",
         harvestNote(QStringLiteral("Beans")),
         harvestNote(QStringLiteral("Peas")),
         {1000, 640},
         {}},
        {"numbered", numberedNote(false), numberedNote(true), {1000, 640}, {}},
        {"right-to-left", rightToLeftNote(false), rightToLeftNote(true), {1000, 640}, {}},
        {"carriage-returns",
         errands,
         QString(errands)
             .replace(QStringLiteral("bread"), QStringLiteral("rolls"))
             .replace(QStringLiteral("car\r"), QStringLiteral("van\r\nPay the window cleaner\r"))
             .replace(QStringLiteral("Rye"), QStringLiteral("Spelt")),
         {1000, 640},
         {}},
        {"wide-image",
         beds + QStringLiteral("![](Garden.png)\nPeas along the fence."),
         beds + QStringLiteral("![](Garden.png)\nEarly peas along the fence."),
         {760, 560},
         pictureFile},
    };
    model->setSavingIsLevel(true);
    model->setShowsChanges(true);
    for (const auto& note : notes) {
        // The name serves as note ID, title and part of the file name, so it must be unique: two
        // entries with one name would share a history and overwrite each other's pictures.
        const QString id = QString::fromLatin1(note.name);
        save(id, id, note.older, daysAgo(1, 9, 0), false, note.files);
        save(id, id, note.newer, daysAgo(0, 9, 0), false, note.files);
        model->open(id, store);
        // Made anew for each note and destroyed at the end of the pass, before the shared model
        // opens the next one.
        HistoryView view(*model);
        showActive(view, note.size);
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            Appearing shown(appearance);
            const QString tone =
                appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            write(view, QStringLiteral("history-%1-%2.png").arg(id, tone));
        }
    }
}

// Nothing is saved here and each test has its own temporary home, so the list has no rows. That is
// also why the clock and calendar are left alone: there are no dates to draw.
TEST_F(ViewScreenshotsTest, AnEmptyNoteList) {
    FindNoteModel notes;
    notes.setStore(store);
    notes.setPlace(NotePlace::noLongerInBear);
    notes.reload();
    FindNoteView view(notes, [](const NoteSummary&) {});
    showActive(view, {520, 420});
    write(view, QStringLiteral("notes-empty.png"));
    Appearing dark(Appearance::dark);
    write(view, QStringLiteral("notes-empty-dark.png"));
}

} // namespace
} // namespace quillby
