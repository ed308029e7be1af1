/*
 * Drives the menu bar icon through a simulated Bear, a real saver and a real menu, and checks its
 * badge, tooltip, items and actions. A test sets the access or the open note first and then has
 * the menu update itself, as it would on opening; a change of access also needs the model to
 * recheck. Items are read back as text, while triggering goes through their slots. The last test
 * writes pictures as well as checking texts.
 */
#include "app/MenuBarIcon.h"

#include "Screenshot.h"
#include "ShellFixture.h"
#include "app/AppModel.h"
#include "app/SetupModel.h"

#include <QAction>
#include <QImage>
#include <QPainter>

namespace quillby {
namespace {

using test::eventually;

// The order of the fields matters: the model's closure reads access, and the icon is built from
// the model and the saver, so these come before it. Both closures given to the icon only count, so
// no setup or main window opens through them.
struct Icon : test::ShellFixture {
    BearAccess access = BearAccess::ready(1);
    SetupModel model{[this] { return access; }};
    std::shared_ptr<Saver> saver = Saver::make();
    int setups = 0;
    int opens = 0;
    MenuBarIcon icon{model, saver, [this] { ++setups; }, [this] { ++opens; }};
    std::optional<OpenNote> inBear;

    Icon() {
        icon.noteInBear = [this] { return inBear; };
    }

    // Updates the menu before reading it, so whatever a test has just changed is in the answer.
    // Hidden items are left out, because the menu keeps its actions and hides those that do not
    // apply.
    QStringList shown() {
        icon.menuNeedsUpdate();
        QStringList texts;
        for (QAction* action : icon.menu().actions())
            if (action->isVisible())
                texts << (action->isSeparator() ? "-" : action->text());
        return texts;
    }
};

TEST_F(Icon, TheBadgeAndLabelFollowAccessAndSaving) {
    EXPECT_FALSE(icon.warns());
    EXPECT_EQ(icon.item().toolTip(), "Quillby");
    // The pairs show that access and state each decide alone: missing permission warns even while
    // the state says saving, and a stop warns even with access ready. A state of not reading Bear,
    // with access ready, does not warn.
    const struct {
        BearAccess access;
        SavingState state;
        bool warns;
    } cases[] = {
        {BearAccess::ready(1), SavingState::checking(), false},
        {BearAccess::ready(1), SavingState::cannotReadBear(BearAccess::noPermission()), false},
        {BearAccess::ready(1), SavingState::stopped(SavingStop::historyUnwritable("read-only")), true},
        {BearAccess::noPermission(), SavingState::saving(1, 0), true},
        {BearAccess::bearMissing(), SavingState::checking(), true},
    };
    for (const auto& c : cases) {
        icon.updateIcon(c.access, c.state);
        EXPECT_EQ(icon.warns(), c.warns);
        EXPECT_EQ(icon.item().toolTip(), c.warns ? "Quillby: nothing is being saved" : "Quillby");
        EXPECT_FALSE(icon.item().icon().isNull());
    }
    // A change of access reaches the icon by itself.
    access = BearAccess::unreadable("disk I/O error");
    // Setting the variable tells nobody; the recheck makes the model ask its closure again, and no
    // call to updateIcon follows here.
    model.recheck();
    EXPECT_TRUE(icon.warns());
}

// The share of the icon's pixels that differ clearly from the panel they are drawn on.
double standingOut(const QIcon& icon, const QColor& panel) {
    QImage image(23, 18, QImage::Format_ARGB32);
    image.fill(panel);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.drawPixmap(0, 0, icon.pixmap(QSize(23, 18), 1.0));
    }
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qMax(qAbs(pixel.red() - panel.red()),
                     qMax(qAbs(pixel.green() - panel.green()), qAbs(pixel.blue() - panel.blue()))) >= 85)
                ++clear;
        }
    // The picture has 23 by 18, that is 414 pixels, so the share of 0.1 asked for below takes at
    // least 42 clear ones.
    return double(clear) / (image.width() * image.height());
}

TEST_F(Icon, TheIconShowsOnDarkAndLightPanelsWhateverTheProgramsColours) {
    for (const bool warning : {false, true}) {
        icon.updateIcon(warning ? BearAccess::bearMissing() : BearAccess::ready(1), SavingState::checking());
        ASSERT_EQ(icon.warns(), warning);
        // The middle grey is the hardest panel: from 128, a channel must be at most 43 or at least
        // 213 to differ by 85.
        for (const QColor panel :
             {QColor(0x20, 0x20, 0x20), QColor(0x3C, 0x3F, 0x41), QColor(0x80, 0x80, 0x80),
              QColor(0xEC, 0xEC, 0xEC), QColor(Qt::white), QColor(Qt::black)})
            EXPECT_GE(standingOut(icon.item().icon(), panel), 0.1)
                << panel.name().toStdString() << (warning ? " with the badge" : "");
    }
}

TEST_F(Icon, TheNoteOpenInBearGetsItsHistoryItemWithItsAmpersandsKept) {
    setBoolDefault(SetupModel::hasReadBearKey, true);
    const QString id = sim.createNote("Tom & Jerry\nMonday");
    EXPECT_TRUE(saveNowAndWait(*saver));
    // Taken before a note is open, so that the comparison below covers the history item's change
    // from hidden to shown.
    const QList<QAction*> before = icon.menu().actions();

    inBear = OpenNote{id, "Tom & Jerry"};
    // Qt takes a single ampersand in an action's text as the mark of a shortcut letter, so a
    // title's own must be doubled to show as one.
    EXPECT_EQ(shown(), (QStringList{"History of “Tom && Jerry”", "Open Quillby", "Check for Updates…", "-",
                                    "Quit Quillby"}));
    EXPECT_EQ(icon.menu().actions(), before) << "the same items, changed in place";
    EXPECT_EQ(icon.action(MenuSlot::quit).shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    icon.action(MenuSlot::history).trigger();
    ASSERT_NE(icon.windows().window(), nullptr);
    EXPECT_TRUE(icon.windows().window()->isVisible());
    EXPECT_TRUE(icon.windows().app().noteIsOpen());
    ASSERT_TRUE(icon.windows().app().history().note());
    EXPECT_EQ(icon.windows().app().history().note()->id, id);

    // A note the history does not know, and none at all.
    inBear = OpenNote{"UNKNOWN", "Elsewhere"};
    EXPECT_EQ(shown().first(), "Open Quillby");
    inBear.reset();
    EXPECT_EQ(shown().first(), "Open Quillby");
    // A note that is missing from the history is an ordinary case: it gives no item and no log
    // line, unlike the failed look-up in the next test.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(Icon, AFailedLookUpIsLoggedAndTheRestOfTheMenuStays) {
    setBoolDefault(SetupModel::hasReadBearKey, true);
    inBear = OpenNote{"N1", "Groceries"};
    ASSERT_TRUE(saver->storeOrLog());
    // The store is asked for first, so that the table is there to drop. The look-up then fails
    // with an error from SQLite itself, whose text ends up in the log line.
    SQLiteConnection::open(historyFolder() + "/history.sqlite", false)->run("DROP TABLE notes");
    EXPECT_EQ(shown(), (QStringList{"Open Quillby", "Check for Updates…", "-", "Quit Quillby"}));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith("Quillby could not look up the note open in Bear: no such table"))
        << logLines()[0].toStdString();
}

TEST_F(Icon, TheActionsRunTheirClosures) {
    access = BearAccess::noPermission();
    model.recheck();
    // Access was ready when the fixture was built, so the setup item speaks of turning the
    // permission back on, not of giving it for the first time.
    EXPECT_EQ(shown().mid(0, 3),
              (QStringList{"Can't read your Bear notes", "Turn the permission back on...", "-"}));
    EXPECT_FALSE(icon.action(MenuSlot::status).isEnabled());
    icon.action(MenuSlot::setup).trigger();
    icon.action(MenuSlot::open).trigger();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(opens, 1);
}

// Pictures of the menu as it opens, for a person to look at.
TEST_F(Icon, PicturesOfTheMenu) {
    setBoolDefault(SetupModel::hasReadBearKey, true);
    const QString id = sim.createNote("Groceries & more\nMilk");
    ASSERT_TRUE(saveNowAndWait(*saver));
    inBear = OpenNote{id, "Groceries & more"};
    const auto picture = [&](const QString& name) {
        // Update first, then size: the texts decide how wide the menu must be.
        icon.menuNeedsUpdate();
        icon.menu().adjustSize();
        test::writeScreenshot(icon.menu(), name);
    };
    picture("menu-ready");
    EXPECT_TRUE(shown().contains("History of “Groceries && more”"));

    access = BearAccess::noPermission();
    model.recheck();
    picture("menu-no-permission");
    EXPECT_EQ(shown().first(), "Can't read your Bear notes");
}

} // namespace
} // namespace quillby
