#pragma once

#include "app/AppWindows.h"
#include "app/MenuItems.h"
#include "bear/NoteOpenInBear.h"
#include "store/HistoryRecords.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillby {

class Saver;
class SetupModel;

// The program's lasting presence: a paw in the tray, badged while nothing is being saved, and a menu whose
// items are set afresh each time it opens. Makes the main-window keeper. Main thread.
class MenuBarIcon : public QObject {
    Q_OBJECT

public:
    MenuBarIcon(SetupModel& model, std::shared_ptr<Saver> saver, std::function<void()> showSetup,
                std::function<void()> open, QObject* parent = nullptr,
                const std::function<CloudModel::Parts()>& cloud = CloudModel::Parts::standard);
    ~MenuBarIcon() override;

    AppWindows& windows() { return *windows_; }
    QSystemTrayIcon& item() { return tray; }
    QMenu& menu() { return menu_; }
    QAction& action(MenuSlot slot) const { return *actions.at(slot); }
    // The quit key of the program's windows. Apart from the menu, whose items stay hidden until it first
    // opens, and a hidden action's shortcut does nothing.
    QAction& quitKey() { return quitKey_; }
    // Ends the program; tests count it instead.
    std::function<void()> quit = [] { QCoreApplication::quit(); };

    // Sets the icon and its label ("Quillby", or "Quillby: nothing is being saved").
    void updateIcon(const BearAccess& access, const SavingState& state);
    bool warns() const { return warning; }
    // Sets the menu's items for the state now; runs just before the menu opens.
    void menuNeedsUpdate();
    void openHistoryOfOpenNote();

    // Asks Bear which note it shows; tests put their own answer here.
    std::function<std::optional<OpenNote>()> noteInBear = noteOpenInBear;
    // The history's summary of the note open in Bear, found when the menu was last set.
    std::optional<NoteSummary> openNote;

private:
    void update();
    void redraw();
    void perform(MenuAction action);
    std::optional<NoteSummary> lookUpOpenNote();

    SetupModel& model;
    std::shared_ptr<Saver> saver;
    std::function<void()> showSetup;
    std::function<void()> open;
    std::unique_ptr<AppWindows> windows_;
    QSystemTrayIcon tray;
    QMenu menu_;
    std::map<MenuSlot, QAction*> actions;
    QAction quitKey_;
    bool warning = false;
};

} // namespace quillby
