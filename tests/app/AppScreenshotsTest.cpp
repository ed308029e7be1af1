// Writes pictures of the main window's pages for a person to look at, and checks what each shows.
#include "AppViewFixture.h"
#include "Screenshot.h"
#include "ShownTexts.h"

#include <gtest/gtest.h>

namespace quillby {
namespace {

using namespace test;

class AppScreenshotsTest : public AppViewFixture {
protected:
    // Seven notes with ten versions between them, the totals the activity page must show. The
    // notes are not saved in order of time: the latest change is G's at 11:42, although O is saved
    // last.
    void fill() {
        save("G", QStringLiteral("Garden plan"), "2024-06-02 08:10:00");
        save("G", QStringLiteral("Garden plan"), "2024-06-02 09:35:00");
        save("G", QStringLiteral("Garden plan"), "2024-06-02 11:42:00");
        save("R", QStringLiteral("Reading list"), "2024-06-02 10:05:00");
        save("P", QStringLiteral("Passwords and keys"), "2024-06-01 21:15:00", false, true);
        save("U", QString(), "2024-06-01 16:00:00");
        // Markup in a title, which has to appear as typed.
        save("M", QStringLiteral("Meeting notes: the <b>new</b> office & its move"), "2024-05-29 14:30:00");
        save("M", QStringLiteral("Meeting notes: the <b>new</b> office & its move"), "2024-05-29 15:02:00");
        save("T", QStringLiteral("Old shopping list"), "2024-05-27 12:00:00", true);
        // Two months before now, so it counts in the totals but falls outside the activity page's
        // two weeks.
        save("O", QStringLiteral("Recipes: bread"), "2024-04-01 12:00:00");
    }

    // Pictures of the page in both appearances, each showing the sidebar's places and the page's own
    // key texts whole.
    void shoot(const QString& name, const QStringList& shows) {
        const QStringList places{QStringLiteral("Activity"), QStringLiteral("All notes"),
                                 QStringLiteral("Trashed notes"), QStringLiteral("How it works"),
                                 QStringLiteral("Cloud sync")};
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            // A named object, so it lives until the end of this turn and spans both the picture
            // and the check.
            Appearing shown(appearance);
            // Both appearances look for the same texts, so the trace tells which picture a failure
            // belongs to.
            SCOPED_TRACE(QStringLiteral("main-%1-%2").arg(name, toneName(appearance)).toStdString());
            writeScreenshot(*view, QStringLiteral("main-%1-%2").arg(name, toneName(appearance)));
            expectShowsWhole(*view, places + shows);
        }
    }
};

TEST_F(AppScreenshotsTest, ThePagesOfTheMainWindow) {
    fill();
    model.setSaving(SavingState::saving(now, 0));
    show(AppPlace::activity, {960, 600});
    shoot(QStringLiteral("activity"),
          {QStringLiteral("Saving every change"),
           QStringLiteral(
               "7 notes and 10 versions kept on this computer. Last change saved today at 11:42 AM.")});

    model.go(AppPlace::allNotes);
    settle();
    // No texts of its own are asked for, so just the sidebar's places are checked here.
    shoot(QStringLiteral("all-notes"), {});
    model.go(AppPlace::trashedNotes);
    settle();
    shoot(QStringLiteral("trashed-notes"), {});
    model.go(AppPlace::howItWorks);
    settle();
    shoot(QStringLiteral("how-it-works"),
          {QStringLiteral("Quillby saves every change to your Bear notes, so you can always go back."),
           QStringLiteral("See a note as it was"), QStringLiteral("Put an old version back"),
           QStringLiteral("Find a note you trashed"), QStringLiteral("Your history stays on this computer")});

    model.go(AppPlace::activity);
    model.history().setSavingIsLevel(true);
    model.openNote(summary("G"));
    settle();
    shoot(QStringLiteral("history"), {QStringLiteral("Garden plan"), QStringLiteral("Show changes")});

    // Leaves the history page, since going to a place closes the open note.
    model.go(AppPlace::activity);
    model.setSaving(SavingState::cannotReadBear(BearAccess::noPermission()));
    settle();
    shoot(QStringLiteral("activity-cannot-read"),
          {QStringLiteral("Can’t read your Bear notes"), QStringLiteral("See why")});

    // Back to normal saving, so the picture shows the read problem without the Bear one.
    model.setSaving(SavingState::saving(now, 0));
    // Renaming this column breaks the read of the days and leaves the totals readable. It is not
    // undone, so it has to stay the last step of the test.
    HistoryStoreTestPeer::db(*store).run(
        QStringLiteral("ALTER TABLE versions RENAME COLUMN changed_by TO hidden_by"));
    model.refresh();
    settle();
    shoot(QStringLiteral("activity-problem"),
          {QStringLiteral(
              "The history could not be read. Your computer answered: no such column: v.changed_by")});
}

TEST_F(AppScreenshotsTest, AnActivityPageWithNoRecentChange) {
    // The history is not empty: its one change is older than two weeks, which is what brings up
    // the message.
    save("O", QStringLiteral("Recipes: bread"), "2024-04-01 12:00:00");
    // The second argument is the number of locked notes left out, which the status line names.
    model.setSaving(SavingState::saving(now, 1));
    show(AppPlace::activity, {960, 600});
    shoot(QStringLiteral("activity-empty"),
          {QStringLiteral("Saving every change, except 1 note that was locked in Bear"),
           QStringLiteral("No note has changed in the last two weeks. A note you change in Bear shows here "
                          "as soon as it is saved.")});
}

} // namespace
} // namespace quillby
