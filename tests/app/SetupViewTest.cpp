/*
 * Drives the setup window over a real SetupModel and Saver, with the fixture's own field answering
 * the model's access check. open() stores the two flags and builds a fresh model and view,
 * change() alters the answer and rechecks, and publish() puts a saving state on the Saver. The
 * tests then read page kind, texts, button and size back from the view. The Saver stays the same
 * for a whole test while open() replaces the other two, so a state published before open() still
 * counts for the new window.
 */
#include "app/SetupView.h"

#include "Screenshot.h"
#include "ShownTexts.h"
#include "app/SetupModel.h"
#include "bear/Saver.h"
#include "platform/BearPaths.h"
#include "platform/UserDefaults.h"
#include "support/SaverTestPeer.h"
#include "support/TempHome.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using namespace test;

// A setup window over a scripted access check and a Saver that publishes what the test says.
class SetupViewTest : public testing::Test {
protected:
    // The home member is already constructed when this body runs, so its path can be used. setPath
    // affects only QSettings objects made after it, so it has to come before a test first stores a
    // flag. The locale is fixed for the grouped counts in the expected titles.
    SetupViewTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.file(QStringLiteral(".config")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Lets work still queued on the main thread run while the members exist; they are destroyed
    // only after this body ends.
    ~SetupViewTest() override { settle(); }

    // Builds the window with the flags as given and the access the check answers first.
    SetupView& open(BearAccess first, bool hasReadBear = false, bool welcomeWasSeen = false) {
        // Both flags are written on each call, before the model and view are built, because an
        // earlier window of the same test may have changed them: a ready access sets hasReadBear,
        // and the "Get started" button sets welcomeWasSeen.
        setBoolDefault(SetupModel::hasReadBearKey, hasReadBear);
        setBoolDefault(SetupView::welcomeWasSeenKey, welcomeWasSeen);
        access = std::move(first);
        // The check captures the fixture and returns the field as it is at the time of the call,
        // so a later assignment to it is what the next check sees.
        model = std::make_unique<SetupModel>([this] { return access; });
        view = std::make_unique<SetupView>(*model, *saver, [this] { ++howItWorksShown; });
        // Records the address in place of opening a browser. The false tells the view that nothing
        // could open it, which is what leads to the message box with the address to copy.
        view->openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return false;
        };
        return *view;
    }

    // The next check answers this.
    void change(BearAccess next) {
        // Assigned before recheck(), since that call runs the check that reads it. Tests look at
        // the page right after change() without settling, so the view has to follow within the
        // call.
        access = std::move(next);
        model->recheck();
    }

    // The block borrows the state by reference, which works because sync waits until the block has
    // run.
    void publish(const SavingState& state) {
        // As the Saver's own passes do: on its queue, seen on the main thread once the main queue has run.
        saver->queue.sync([&] { SaverTestPeer::publish(*saver, state); });
        settle();
    }

    // Declared first, so that the folder exists before the members below are made and goes away
    // only after they are destroyed.
    TempHome home;
    BearAccess access = BearAccess::noPermission();
    // The Saver has a check of its own that answers noPermission whatever the access field says.
    // Model and Saver can therefore be set apart from each other, for instance a ready access
    // beside a stopped Saver.
    std::shared_ptr<Saver> saver = Saver::make([] {
        SaverSetup setup;
        setup.check = [] { return BearAccess::noPermission(); };
        return setup;
    }());
    // Declared before the view that is built over it: members are destroyed in reverse order, so
    // at the end of a test the view goes first.
    std::unique_ptr<SetupModel> model;
    std::unique_ptr<SetupView> view;
    int howItWorksShown = 0;
    std::vector<QUrl> opened;
};

TEST_F(SetupViewTest, EachPageShowsItsTitleTextAndButton) {
    struct Case {
        BearAccess access;
        bool hasReadBear;
        bool welcomeWasSeen;
        const char* title;
        const char* text; // the start of the text, "" when the page has none
        int listLines;
        const char* button; // "" when the page has none
    };
    // The last row has no notes at all and still expects the found page with its text and button;
    // only the title differs from a library with notes.
    const Case cases[] = {
        {BearAccess::ready(1), false, false, "Found 1 note in Bear.",
         "From now on, each change you make is kept as a version.", 0, "Show me how it works"},
        {BearAccess::unreadable(QStringLiteral("disk I/O error")), true, true,
         "Quillby could not read your Bear notes.",
         "Your computer answered: disk I/O error. Quillby keeps trying, and this window will carry on by "
         "itself.",
         0, ""},
        {BearAccess::bearMissing(), false, false, "Bear is not on this computer.",
         "Quillby keeps a history of your Bear notes, so it needs Bear.", 0, "Get Bear"},
        {BearAccess::noPermission(), true, false, "Quillby can no longer read your Bear notes.",
         "Bear's files stopped being readable for you.", 2, ""},
        {BearAccess::noPermission(), false, true, "Quillby needs to read Bear's notes.",
         "Quillby only reads Bear's notes, and only changes one when you press Restore.", 2, ""},
        {BearAccess::noPermission(), false, false,
         "Quillby saves every change to your Bear notes, so you can always go back.", "", 3, "Get started"},
        {BearAccess::noNotesYet(), false, false, "Bear has not been opened on this computer yet.",
         "Open Bear once. This window will carry on by itself.", 0, ""},
        {BearAccess::noNotesYet(), true, false, "Bear's library is missing or was moved.",
         "Quillby read your notes before, but Bear's database is no longer at “", 0, ""},
        {BearAccess::ready(0), true, true, "Bear holds no notes yet.",
         "From now on, each change you make is kept as a version.", 0, "Show me how it works"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetupView& shown = open(c.access, c.hasReadBear, c.welcomeWasSeen);
        // isVisible() and the focus check need a window on screen. Passing the view's own size
        // keeps the height it chose for its page, which the checks at the end of the loop compare.
        showActive(shown, shown.size());
        EXPECT_EQ(shown.titleLabel().text().toStdString(), c.title);
        EXPECT_EQ(shown.titleLabel().textFormat(), Qt::PlainText);
        // Tests the first character, so "" counts as false. A page without text must then have no
        // label at all, not an empty one.
        if (*c.text) {
            ASSERT_NE(shown.textLabel(), nullptr);
            // Only the start is compared, because some texts go on with details such as the path
            // of the database.
            EXPECT_TRUE(shown.textLabel()->text().startsWith(QString::fromUtf8(c.text)))
                << shown.textLabel()->text().toStdString();
        } else {
            EXPECT_EQ(shown.textLabel(), nullptr);
        }
        EXPECT_EQ(int(shown.listLabels().size()), c.listLines);
        if (*c.button) {
            ASSERT_NE(shown.button(), nullptr);
            EXPECT_EQ(shown.button()->text().toStdString(), c.button);
            EXPECT_TRUE(shown.button()->isVisible() && shown.button()->isEnabled());
            EXPECT_TRUE(focusRingIsClear(*shown.button())) << "its focus shows as a ring";
            // Assistive tools must get the title as a heading, not as ordinary text.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(&shown.titleLabel())->role(),
                      QAccessible::Heading);
        } else {
            EXPECT_EQ(shown.button(), nullptr);
        }
        // As tall as the page, every wrapped line with room of its own.
        EXPECT_EQ(shown.width(), 460);
        EXPECT_EQ(shown.height(), shown.layout()->totalHeightForWidth(460));
        // The 28 taken off on either side leaves 460 - 56 = 404 for the title. The height a
        // wrapped text needs depends on that width, and a lower label would cut its last line.
        EXPECT_GE(shown.titleLabel().height(), shown.titleLabel().heightForWidth(460 - 2 * 28));
    }
}

TEST_F(SetupViewTest, TheAccessStepsNameWhatCannotBeReadAndTheWelcomeLinesReadAsWritten) {
    SetupView& steps = open(BearAccess::noPermission(), true);
    // Nothing is in the way here (and nothing is for root): the steps name Bear's database itself.
    QStringList lines;
    // The texts are copied into strings here, because the labels go away with this window when
    // open() is called again below.
    for (const QLabel* label : steps.listLabels()) {
        lines << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // The path comes from bearDatabasePath() and is not written out, since it depends on where the
    // home is.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("1. The file “") + bearDatabasePath() +
                               QStringLiteral("” cannot be read. Make it yours (its owner), or let "
                                              "yourself read it (its mode, for instance chmod u+r)."),
                           QStringLiteral("2. Leave this window open: it carries on by itself once the "
                                          "notes can be read.")}));

    // This call replaces the view, so the reference named steps must not be used from here on.
    SetupView& welcome = open(BearAccess::noPermission());
    ASSERT_NE(welcome.secondaryLabel(), nullptr);
    EXPECT_EQ(
        welcome.secondaryLabel()->text(),
        QStringLiteral("Your history stays on this computer. Nothing is sent anywhere, unless you sign in to "
                       "Cloud sync and choose the notes it sends."));
    EXPECT_EQ(welcome.listLabels().size(), 3u);
}

TEST_F(SetupViewTest, GetStartedTurnsThePageAtOnce) {
    SetupView& shown = open(BearAccess::noPermission());
    showActive(shown, shown.size());
    // Taken before the click, because the two pages differ in height: an equal number afterwards
    // would mean that the window kept the size of the welcome page.
    const int welcomeHeight = shown.height();
    ASSERT_EQ(shown.page().kind, SetupPageKind::welcome);
    shown.button()->click();
    // There is no settle() before this check: the page has to turn within the click itself.
    EXPECT_EQ(shown.page().kind, SetupPageKind::permission);
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Quillby needs to read Bear's notes."));
    // The flag is stored as well, so that a window opened later starts past the welcome.
    EXPECT_EQ(boolDefault(SetupView::welcomeWasSeenKey), true);
    EXPECT_NE(shown.height(), welcomeHeight);
    EXPECT_EQ(shown.height(), shown.layout()->totalHeightForWidth(460));
    EXPECT_TRUE(opened.empty());
}

TEST_F(SetupViewTest, TheWindowThatHoldsThePageTakesItsSize) {
    SetupView& shown = open(BearAccess::noPermission());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the window's size can equal the page's exactly, as the checks below expect.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&shown);
    // Starts at a size that does not fit the page, so that the size found after adjustSize() comes
    // from the layout and not from this call.
    showActive(window, {100, 100});
    window.adjustSize();
    const QSize welcome = window.size();
    EXPECT_EQ(welcome, QSize(460, shown.height()));
    change(BearAccess::noNotesYet());
    // No adjustSize() comes before this check: changing the page alone must make the window around
    // it shrink.
    EXPECT_EQ(window.size(), QSize(460, shown.height()));
    EXPECT_LT(window.height(), welcome.height());
    // The layout made the window the parent of the page, and a parent deletes its children. The
    // fixture's unique_ptr owns the page too, so it is taken out before the window leaves scope,
    // or it would be deleted twice. The checks above are EXPECT and not ASSERT, so these lines are
    // reached even when one fails.
    layout->removeWidget(&shown);
    shown.setParent(nullptr);
}

TEST_F(SetupViewTest, ReturnAndEnterPressTheOneButton) {
    struct Case {
        BearAccess access;
        bool hasReadBear;
        int key;
        std::vector<QUrl> opened;
        int howItWorksShown;
    };
    // Pages with a button do its action once: the found page calls the how-it-works callback, the
    // missing Bear records its address. The pages without a button must leave both records
    // untouched.
    const Case cases[] = {
        {BearAccess::ready(5), false, Qt::Key_Return, {}, 1},
        {BearAccess::bearMissing(), false, Qt::Key_Return, {QUrl(QStringLiteral("https://bear.app"))}, 0},
        {BearAccess::noPermission(), true, Qt::Key_Enter, {}, 0},
        {BearAccess::unreadable(QStringLiteral("x")), false, Qt::Key_Return, {}, 0},
        {BearAccess::noNotesYet(), false, Qt::Key_Return, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.access.kind));
        // Both records belong to the fixture and last for the whole loop, so each row starts by
        // emptying them.
        howItWorksShown = 0;
        opened.clear();
        SetupView& shown = open(c.access, c.hasReadBear, true);
        showActive(shown, shown.size());
        // The key goes to the view and not to the button, so the view has to pass it on.
        QTest::keyClick(&shown, Qt::Key(c.key));
        settle();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(howItWorksShown, c.howItWorksShown);
    }
}

TEST_F(SetupViewTest, GetBearThatNothingOpensShowsTheAddressToCopy) {
    SetupView& shown = open(BearAccess::bearMissing());
    showActive(shown, shown.size());
    shown.button()->click();
    settle();
    EXPECT_EQ(opened, std::vector<QUrl>{shown.bearSite});
    // findChild searches below the view, so the box must be its child and carry this object name.
    const QMessageBox* box = shown.findChild<QMessageBox*>(QStringLiteral("unopenedAddress"));
    ASSERT_NE(box, nullptr);
    // The test runs on while the box is up, so the box has to be shown without waiting for an
    // answer; a blocking one would hold up the click above.
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->informativeText().endsWith(shown.bearSite.toString()));
}

// Stands apart from the table of keys because the result here is another page, not an address or a
// callback.
TEST_F(SetupViewTest, ReturnOnTheWelcomePageTurnsIt) {
    SetupView& shown = open(BearAccess::noPermission());
    showActive(shown, shown.size());
    QTest::keyClick(&shown, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown.page().kind, SetupPageKind::permission);
}

TEST_F(SetupViewTest, AnUnreadableMessageShowsVerbatimAndANewOneReplacesIt) {
    // The message mixes Markdown asterisks, HTML tags and an ampersand. Read as rich text it would
    // lose its tags, and read as Markdown its asterisks, so it has to arrive in a plain text label
    // exactly as given.
    SetupView& shown =
        open(BearAccess::unreadable(QStringLiteral("file is **not** a database <b>x</b> & more")));
    ASSERT_NE(shown.textLabel(), nullptr);
    EXPECT_EQ(shown.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(
        shown.textLabel()->text(),
        QStringLiteral("Your computer answered: file is **not** a database <b>x</b> & more. Quillby keeps "
                       "trying, and this window will carry on by itself."));
    // The kind of access stays the same and only the message differs, so a view that redrew just
    // on a new page kind would fail here.
    change(BearAccess::unreadable(QStringLiteral("disk I/O error")));
    EXPECT_EQ(shown.textLabel()->text(),
              QStringLiteral("Your computer answered: disk I/O error. Quillby keeps trying, "
                             "and this window will carry on by itself."));
}

TEST_F(SetupViewTest, TheFoundPageFollowsTheAccessAndTheSaver) {
    SetupView& shown = open(BearAccess::noPermission(), false, true);
    EXPECT_EQ(shown.page().kind, SetupPageKind::permission);
    change(BearAccess::ready(1234));
    // No saving state has been published yet, so the title holds the count alone.
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Found 1,234 notes in Bear."));
    publish(SavingState::firstSave(250, 1234));
    EXPECT_EQ(shown.titleLabel().text(),
              QStringLiteral("Found 1,234 notes in Bear. Saving them for the first time: 250 of 1,234."));
    publish(SavingState::saving(1710514800, 0));
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Found 1,234 notes in Bear. Every one is saved."));
    // Once the notes were read, a lost permission is never the welcome again.
    EXPECT_EQ(boolDefault(SetupModel::hasReadBearKey), true);
    // Clears the flag on purpose: with hasReadBear unset, these values would lead to the welcome
    // page. Only the memory of having read the notes can give permissionLost here.
    setBoolDefault(SetupView::welcomeWasSeenKey, false);
    change(BearAccess::noPermission());
    EXPECT_EQ(shown.page().kind, SetupPageKind::permissionLost);
}

TEST_F(SetupViewTest, WhileSavingHasStoppedThePageSaysSoAndWhy) {
    struct Case {
        SavingStop stop;
        const char* title;
        QString text;
    };
    // Read from the Saver itself, so the expected texts name the folder it really uses.
    const QString folder = saver->historyFolder;
    const QString carriesOn =
        QStringLiteral("Quillby keeps trying, and this window will carry on by itself.");
    // The first reason already ends in a full stop and must not gain a second one, while "database
    // disk image is malformed" has none and gets one before the next sentence.
    const Case cases[] = {
        {SavingStop::historyUnwritable(QStringLiteral("“x” could not be made: Not a directory.")),
         "Saving has stopped: the history can't be written.",
         QStringLiteral("Quillby keeps your history in “") + folder +
             QStringLiteral(
                 "”, and it could not be written: “x” could not be made: Not a directory. Make sure "
                 "that folder can be made there, that it is yours and that you may write to it (its "
                 "owner and mode). Your notes in Bear are untouched. ") +
             carriesOn},
        {SavingStop::diskFull(), "Saving has stopped: this computer's disk is full.",
         QStringLiteral("The disk that holds your history, in “") + folder +
             QStringLiteral("”, has less than 200 MB free. Make some room on it. ") + carriesOn},
        {SavingStop::bearUnreadable(QStringLiteral("database disk image is malformed")),
         "Saving has stopped: Bear's notes can't be read.",
         QStringLiteral(
             "Bear's database answered: database disk image is malformed. Your history is kept. ") +
             carriesOn},
    };
    // One window serves all the rows, so each stop has to replace the title and text of the one
    // before although the page kind stays savingStopped.
    SetupView& shown = open(BearAccess::ready(3), true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        publish(SavingState::stopped(c.stop));
        EXPECT_EQ(shown.page().kind, SetupPageKind::savingStopped);
        EXPECT_EQ(shown.titleLabel().text().toStdString(), c.title);
        ASSERT_NE(shown.textLabel(), nullptr);
        EXPECT_EQ(shown.textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown.textLabel()->text(), c.text);
        // Nothing that would lead on as if every change were kept.
        EXPECT_EQ(shown.button(), nullptr);
    }
    // The access has been ready(3) throughout, so a good state from the Saver is enough to bring
    // the found page back, with no new check.
    publish(SavingState::saving(1710514800, 0));
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Found 3 notes in Bear. Every one is saved."));
}

TEST_F(SetupViewTest, Screenshots) {
    struct Case {
        const char* name;
        BearAccess access;
        bool hasReadBear;
        bool welcomeWasSeen;
        SavingState state;
        QStringList shows; // the page's key texts, as read on screen
    };
    const QString cannotRead = QStringLiteral("Quillby could not read your Bear notes.");
    const QString leaveOpen =
        QStringLiteral("2. Leave this window open: it carries on by itself once the notes can be read.");
    const QString howItWorks = QStringLiteral("Show me how it works");
    // The names become part of the picture's file name, so two rows with the same name would
    // overwrite each other.
    const Case cases[] = {
        {"welcome",
         BearAccess::noPermission(),
         false,
         false,
         SavingState::checking(),
         {QStringLiteral("Quillby saves every change to your Bear notes, so you can always go back."),
          QStringLiteral("Get back a note you trashed."), QStringLiteral("Get started")}},
        {"permission",
         BearAccess::noPermission(),
         false,
         true,
         SavingState::checking(),
         {QStringLiteral("Quillby needs to read Bear's notes."), leaveOpen}},
        {"permission-lost",
         BearAccess::noPermission(),
         true,
         false,
         SavingState::checking(),
         {QStringLiteral("Quillby can no longer read your Bear notes."), leaveOpen}},
        {"found-first-save",
         BearAccess::ready(1234),
         true,
         true,
         SavingState::firstSave(250, 1234),
         {QStringLiteral("Found 1,234 notes in Bear. Saving them for the first time: 250 of 1,234."),
          howItWorks}},
        {"found-saved",
         BearAccess::ready(1234),
         true,
         true,
         SavingState::saving(1710514800, 0),
         {QStringLiteral("Found 1,234 notes in Bear. Every one is saved."), howItWorks}},
        {"unreadable",
         BearAccess::unreadable(QStringLiteral("unable to open database file <b>x</b>")),
         true,
         true,
         SavingState::checking(),
         {cannotRead, QStringLiteral("Your computer answered: unable to open database file <b>x</b>.")}},
        {"bear-missing",
         BearAccess::bearMissing(),
         false,
         false,
         SavingState::checking(),
         {QStringLiteral("Bear is not on this computer."), QStringLiteral("Get Bear")}},
        {"not-opened",
         BearAccess::noNotesYet(),
         false,
         false,
         SavingState::checking(),
         {QStringLiteral("Bear has not been opened on this computer yet."),
          QStringLiteral("Open Bear once. This window will carry on by itself.")}},
        {"library-missing",
         BearAccess::noNotesYet(),
         true,
         true,
         SavingState::checking(),
         {QStringLiteral("Bear's library is missing or was moved.")}},
        {"saving-stopped",
         BearAccess::ready(3),
         true,
         true,
         SavingState::stopped(SavingStop::historyUnwritable(QStringLiteral("unable to open database file"))),
         {QStringLiteral("Saving has stopped: the history can't be written."),
          QStringLiteral("unable to open database file")}},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Lives for one round of the outer loop, so the windows of that round are opened while its
        // appearance is set.
        Appearing shown(appearance);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Published before open(), so that the new window starts with this row's state. The
            // Saver is shared by all rows and would otherwise still hold the state of the previous
            // one.
            publish(c.state);
            SetupView& page = open(c.access, c.hasReadBear, c.welcomeWasSeen);
            showActive(page, page.size());
            // The row "welcome" in the dark round is saved as setup-welcome-dark.png. A failed
            // ASSERT in the helper leaves only the helper, so the check of the texts below still
            // runs.
            writeScreenshot(
                page, QStringLiteral("setup-%1-%2").arg(QString::fromLatin1(c.name), toneName(appearance)));
            // Comes after the picture is written, so a page with cut or covered text still leaves
            // a picture to look at.
            expectShowsWhole(page, c.shows);
        }
    }
}

} // namespace
} // namespace quillby
