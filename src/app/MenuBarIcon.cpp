/*
 * Runs the tray icon and its menu. Icon and tooltip follow Bear access and the saving state
 * through update, while the menu is filled just before it shows. Each filled item carries its
 * MenuAction as a number in the action's data, which perform turns back into a call. The note
 * found while filling stays in openNote, so the history item opens the note the menu was made for.
 */
#include "app/MenuBarIcon.h"

#include "app/MenuBarImage.h"
#include "app/SetupModel.h"
#include "app/Updates.h"
#include "bear/Saver.h"
#include "platform/Failure.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCursor>

namespace quillby {

namespace {

// The constructor adds the actions in this sequence, so it is also the order in the menu.
constexpr MenuSlot allSlots[] = {MenuSlot::status,        MenuSlot::setup, MenuSlot::statusSeparator,
                                 MenuSlot::history,       MenuSlot::open,  MenuSlot::updates,
                                 MenuSlot::quitSeparator, MenuSlot::quit};

// A menu reads one "&" as the mark of a shortcut letter.
QString plainMenuText(QString text) {
    // "Salt & pepper" becomes "Salt && pepper", which the menu draws with a single "&".
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

MenuBarIcon::MenuBarIcon(SetupModel& model, std::shared_ptr<Saver> saver, std::function<void()> showSetup,
                         std::function<void()> open, QObject* parent,
                         const std::function<CloudModel::Parts()>& cloud)
    : QObject(parent), model(model), saver(std::move(saver)), showSetup(std::move(showSetup)),
      open(std::move(open)) {
    // The unique_ptr owns the windows, so they get no parent that would own them as well.
    windows_ = std::make_unique<AppWindows>(this->saver, this->showSetup, nullptr, cloud());
    // The items are kept and changed in place: a desktop's tray host may hold on to the menu's layout.
    for (const MenuSlot slot : allSlots) {
        QAction* action = menu_.addAction(QString());
        const bool separator = slot == MenuSlot::statusSeparator || slot == MenuSlot::quitSeparator;
        action->setSeparator(separator);
        action->setVisible(false);
        actions[slot] = action;
    }
    // Named outright: a platform theme without a quit binding would leave the standard key empty.
    const QKeySequence quitSequence(Qt::CTRL | Qt::Key_Q);
    QAction* quitItem = actions[MenuSlot::quit];
    quitItem->setShortcut(quitSequence);
    quitItem->setShortcutContext(Qt::WindowShortcut);
    // A second action with the same keys, meant for the main window: AppWindows adds it there when
    // it makes the window, and both actions end in quit().
    quitKey_.setText(QStringLiteral("Quit Quillby"));
    quitKey_.setShortcut(quitSequence);
    quitKey_.setShortcutContext(Qt::WindowShortcut);
    connect(&quitKey_, &QAction::triggered, this, [this] { quit(); });
    windows_->quitAction = &quitKey_;
    // The data is read when the item is triggered, not now, because every filling of the menu may
    // give the slot another action.
    for (const auto& [slot, action] : actions)
        connect(action, &QAction::triggered, this,
                [this, action = action] { perform(MenuAction(action->data().toInt())); });
    connect(&menu_, &QMenu::aboutToShow, this, &MenuBarIcon::menuNeedsUpdate);
    tray.setContextMenu(&menu_);
    // The tray opens its context menu by itself; this gives a plain click the same menu, at the
    // pointer.
    connect(&tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_.popup(QCursor::pos());
    });
    connect(&model, &SetupModel::accessChanged, this, &MenuBarIcon::update);
    connect(this->saver.get(), &Saver::stateChanged, this, &MenuBarIcon::update);
    // Sets the first icon and tooltip by hand, before the tray shows, since the signals above tell
    // of later changes only.
    update();
    // Shown even while no tray is there: a panel that starts after the program still gets the icon.
    tray.show();
}

MenuBarIcon::~MenuBarIcon() = default;

void MenuBarIcon::update() {
    updateIcon(model.access(), saver->state());
}

void MenuBarIcon::updateIcon(const BearAccess& access, const SavingState& state) {
    // Both conditions must hold: ready access with saving stopped warns, and so does missing
    // access in whatever state the saving is. Any state other than stopped counts as fine.
    const bool fine = access.isReady() && state.kind != SavingState::Kind::stopped;
    warning = !fine;
    redraw();
    tray.setToolTip(fine ? QStringLiteral("Quillby") : QStringLiteral("Quillby: nothing is being saved"));
}

void MenuBarIcon::redraw() {
    tray.setIcon(makeTrayIcon(warning));
}

void MenuBarIcon::menuNeedsUpdate() {
    const bool hasReadBear = boolDefault(SetupModel::hasReadBearKey).value_or(false);
    // Cleared first, so the note of an earlier menu cannot linger when Bear has not been read yet
    // or the lookup finds nothing.
    openNote.reset();
    if (hasReadBear)
        openNote = lookUpOpenNote();
    // Hides all slots and then shows the ones listed, so a slot that menuItems leaves out
    // disappears without being removed.
    for (const auto& [slot, action] : actions)
        action->setVisible(false);
    for (const MenuItem& item : menuItems(model.access(), saver->state(), hasReadBear, openNote)) {
        QAction& shown = action(item.slot);
        shown.setText(plainMenuText(item.title));
        shown.setData(int(item.action));
        // A separator stays enabled whatever its item says.
        shown.setEnabled(item.enabled || shown.isSeparator());
        shown.setVisible(true);
    }
}

// Asks for the history before asking Bear, so without a history Bear is not asked at all. No
// history, no open note and a failed lookup all give none; only the last adds a log line here.
std::optional<NoteSummary> MenuBarIcon::lookUpOpenNote() {
    const std::shared_ptr<HistoryStore> store = saver->storeOrLog();
    if (!store)
        return std::nullopt;
    const std::optional<OpenNote> note = noteInBear();
    if (!note)
        return std::nullopt;
    try {
        return store->noteSummary(note->id);
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("look up the note open in Bear: ") + describe(error));
        return std::nullopt;
    }
}

void MenuBarIcon::perform(MenuAction chosen) {
    switch (chosen) {
    case MenuAction::openSetup:
        showSetup();
        break;
    case MenuAction::openHistoryOfOpenNote:
        openHistoryOfOpenNote();
        break;
    case MenuAction::openApp:
        open();
        break;
    case MenuAction::checkForUpdates:
        Updates::shared().checkForUpdates();
        break;
    case MenuAction::quit:
        quit();
        break;
    case MenuAction::none:
        break;
    }
}

void MenuBarIcon::openHistoryOfOpenNote() {
    // Without a note the test stops before the window is opened. With one, the window opens first,
    // because that starts the model on the store the history page is given below.
    if (!openNote || !windows_->open(std::nullopt))
        return;
    AppModel& app = windows_->app();
    if (!app.store())
        return;
    app.history().open(openNote->id, app.store());
    app.setNoteIsOpen(true);
}

} // namespace quillby
