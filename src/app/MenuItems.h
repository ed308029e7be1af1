#pragma once

#include "bear/BearAccess.h"
#include "bear/SavingState.h"
#include "store/HistoryRecords.h"

#include <QString>
#include <optional>
#include <vector>

namespace quillby {

// What a menu item does when chosen.
enum class MenuAction { none, openSetup, openHistoryOfOpenNote, openApp, checkForUpdates, quit };

// Where an item sits in the menu: the menu keeps one item for each and shows those asked for.
enum class MenuSlot { status, setup, statusSeparator, history, open, updates, quitSeparator, quit };

// One line of the menu-bar menu, as a person reads it.
struct MenuItem {
    MenuSlot slot;
    QString title;
    MenuAction action = MenuAction::none;
    bool enabled = false;
    bool operator==(const MenuItem&) const = default;
};

// The menu for Bear's access, the saving state, whether Bear was ever read, and the history's summary of
// the note open in Bear (none when there is none or the history does not know it). Pure; any thread.
std::vector<MenuItem> menuItems(const BearAccess& access, const SavingState& state, bool hasReadBear,
                                const std::optional<NoteSummary>& openNote);

} // namespace quillby
