/*
 * Checks the pure function that turns access, saving state, whether Bear was ever read and the
 * open note into the list of menu items. No menu or window is needed, so the first test can run
 * through a table of states and compare each result as readable lines. The second test checks what
 * those lines leave out, the action behind each item.
 */
#include "app/MenuItems.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

namespace quillby {
namespace {

// The menu as a person reads it: "-" for a separator, "(…)" around a disabled line.
QStringList readOut(const std::vector<MenuItem>& items) {
    QStringList lines;
    for (const MenuItem& item : items) {
        // Separators are known by their slot, since their title says nothing; a menu that put one
        // in the wrong place would show it in the wrong line.
        if (item.slot == MenuSlot::statusSeparator || item.slot == MenuSlot::quitSeparator)
            lines << "-";
        else
            lines << (item.enabled ? item.title : "(" + item.title + ")");
    }
    return lines;
}

// Only the title and the number of versions vary, as the cases turn on these two: a note with 0
// versions gets no history item.
NoteSummary note(const QString& title, int64_t versions) {
    NoteSummary summary;
    summary.id = "N1";
    summary.title = title;
    summary.versions = versions;
    return summary;
}

// The tail that every state must end with; the cases put their own lines before it.
const QStringList commands{"Open Quillby", "Check for Updates…", "-", "Quit Quillby"};

TEST(MenuItems, StatusNoteAndCommandsForEachState) {
    // The first-save line groups its digits by the default locale, so "1,500 of 2,000" needs this
    // one fixed whatever the computer uses.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const SavingState stopped = SavingState::stopped(SavingStop::diskFull());
    // Access outranks the saving state: with no permission and a full disk, the line is about
    // reading Bear. A note is passed in some cases where it must not show, such as one never read.
    // Titles are made to fit one line: a line break becomes a space, and 40 a's, five spaces and
    // 15 b's come out as the 40 a's and an ellipsis, with no space between. An ampersand stays
    // single here; the menu doubles it later.
    const struct {
        const char* name;
        BearAccess access;
        SavingState state;
        bool hasReadBear;
        std::optional<NoteSummary> openNote;
        QStringList shown;
    } cases[] = {
        {"ready, checking", BearAccess::ready(3), SavingState::checking(), true, std::nullopt, commands},
        {"ready, checking, a note", BearAccess::ready(3), SavingState::checking(), true, note("Groceries", 2),
         QStringList{"History of “Groceries”"} + commands},
        {"saving", BearAccess::ready(3), SavingState::saving(1, 0), true, std::nullopt,
         QStringList{"(Saving every change)", "-"} + commands},
        {"stopped", BearAccess::ready(3), stopped, true, std::nullopt,
         QStringList{"(Saving has stopped: this computer's disk is full)", "See why...", "-"} + commands},
        {"first save", BearAccess::ready(3), SavingState::firstSave(1500, 2000), false,
         note("Never shown", 1),
         QStringList{"(Saving your notes for the first time: 1,500 of 2,000)", "-"} + commands},
        {"no permission, never read", BearAccess::noPermission(), SavingState::checking(), false,
         note("Not read yet", 1),
         QStringList{"(Can't read your Bear notes)", "Let Quillby read Bear...", "-"} + commands},
        {"no permission, read before", BearAccess::noPermission(), stopped, true, std::nullopt,
         QStringList{"(Can't read your Bear notes)", "Turn the permission back on...", "-"} + commands},
        {"unreadable", BearAccess::unreadable("disk I/O error"), SavingState::saving(1, 0), true,
         std::nullopt, QStringList{"(Can't read your Bear notes)", "See why...", "-"} + commands},
        {"Bear missing", BearAccess::bearMissing(), SavingState::checking(), true, std::nullopt,
         QStringList{"(Can't read your Bear notes)", "See why...", "-"} + commands},
        {"no notes yet", BearAccess::noNotesYet(), SavingState::checking(), true, std::nullopt,
         QStringList{"(Can't read your Bear notes)", "See why...", "-"} + commands},
        {"a note without versions", BearAccess::ready(3), SavingState::checking(), true, note("Empty", 0),
         commands},
        {"two lines", BearAccess::ready(3), SavingState::checking(), true, note("Tom & Jerry\nMonday", 3),
         QStringList{"History of “Tom & Jerry Monday”"} + commands},
        {"untitled", BearAccess::ready(3), SavingState::checking(), true, note("", 1),
         QStringList{"History of “Untitled note”"} + commands},
        {"long", BearAccess::ready(3), SavingState::checking(), true,
         note(QString(40, 'a') + "     " + QString(15, 'b'), 1),
         QStringList{"History of “" + QString(40, 'a') + "…”"} + commands},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOut(menuItems(c.access, c.state, c.hasReadBear, c.openNote)), c.shown) << c.name;
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QLocale::setDefault(QLocale::system());
}

TEST(MenuItems, EachItemCarriesItsAction) {
    // No permission, but Bear was read before: the versions saved then can still be opened, so the
    // note's item stays. With the status, setup and separator lines this gives the longest list,
    // eight items. The status line and both separators carry no action.
    const auto items = menuItems(BearAccess::noPermission(), SavingState::checking(), true, note("A", 1));
    std::vector<MenuAction> actions;
    for (const MenuItem& item : items)
        actions.push_back(item.action);
    EXPECT_EQ(actions,
              (std::vector<MenuAction>{MenuAction::none, MenuAction::openSetup, MenuAction::none,
                                       MenuAction::openHistoryOfOpenNote, MenuAction::openApp,
                                       MenuAction::checkForUpdates, MenuAction::none, MenuAction::quit}));
}

} // namespace
} // namespace quillby
