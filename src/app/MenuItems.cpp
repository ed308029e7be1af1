/*
 * Builds the tray menu's lines as plain values, top to bottom, without touching any widget.
 * menuItems lets addStatus put in what is wrong or going on, adds a history line when the open
 * note has versions, and ends with the items that every state gets. The order of the pushes is the
 * order of the result.
 */
#include "app/MenuItems.h"

#include "app/ShortenTitle.h"
#include "app/StatusText.h"

namespace quillby {

namespace {

void addStatus(std::vector<MenuItem>& items, const BearAccess& access, const SavingState& state,
               bool hasReadBear) {
    const auto separator = MenuItem{MenuSlot::statusSeparator, {}};
    // With access and no status text nothing is added, not even the separator, so the menu doesn't
    // begin with a bare line.
    if (access.isReady()) {
        if (const std::optional<QString> text = statusText(state)) {
            // Status lines keep the defaults, no action and disabled: they are there to be read,
            // not chosen.
            items.push_back({MenuSlot::status, *text});
            if (state.is(SavingState::Kind::stopped))
                items.push_back({MenuSlot::setup, QStringLiteral("See why..."), MenuAction::openSetup, true});
            items.push_back(separator);
        }
        return;
    }
    items.push_back({MenuSlot::status, QStringLiteral("Can't read your Bear notes")});
    QString action = QStringLiteral("See why...");
    // Only a missing permission gets its own wording, which depends on whether Bear was read
    // before; other failures keep "See why...".
    if (access.kind == BearAccess::Kind::noPermission)
        action = hasReadBear ? QStringLiteral("Turn the permission back on...")
                             : QStringLiteral("Let Quillby read Bear...");
    items.push_back({MenuSlot::setup, action, MenuAction::openSetup, true});
    items.push_back(separator);
}

} // namespace

std::vector<MenuItem> menuItems(const BearAccess& access, const SavingState& state, bool hasReadBear,
                                const std::optional<NoteSummary>& openNote) {
    std::vector<MenuItem> items;
    addStatus(items, access, state, hasReadBear);
    // A summary with zero versions adds no line, since there would be no history to open.
    if (hasReadBear && openNote && openNote->versions >= 1) {
        const QString title = openNote->title.isEmpty() ? QStringLiteral("Untitled note") : openNote->title;
        items.push_back({MenuSlot::history, QStringLiteral("History of “") + shortenTitle(title, 44) + u'”',
                         MenuAction::openHistoryOfOpenNote, true});
    }
    items.push_back({MenuSlot::open, QStringLiteral("Open Quillby"), MenuAction::openApp, true});
    items.push_back(
        {MenuSlot::updates, QStringLiteral("Check for Updates…"), MenuAction::checkForUpdates, true});
    items.push_back({MenuSlot::quitSeparator, {}});
    items.push_back({MenuSlot::quit, QStringLiteral("Quit Quillby"), MenuAction::quit, true});
    return items;
}

} // namespace quillby
