#pragma once

#include "app/AppModel.h"
#include "app/AppPlace.h"
#include "app/KeptWindow.h"
#include "bear/SavingState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace quillby {

class Saver;

// Keeps the one main window and its model, and wires the models to the Saver and to Bear: restores and put
// backs each get a fresh Restorer, and the model follows the saving state. Main thread.
class AppWindows : public QObject {
    Q_OBJECT

public:
    static inline const QString frameName = QStringLiteral("Quillby");

    // The cloud model is built on `cloud`; its hooks into the history reach the Saver.
    AppWindows(std::shared_ptr<Saver> saver, std::function<void()> seeWhy, QObject* parent = nullptr,
               CloudModel::Parts cloud = CloudModel::Parts::standard());
    ~AppWindows() override;

    AppModel& app() { return model; }
    // None until the first open; then the same window, hidden when closed.
    KeptWindow* window() const { return window_; }
    // Added to the window when it is made, so that its shortcut works there.
    QAction* quitAction = nullptr;

    // Shows the main window in front at the place (none keeps the place it had); false, with nothing
    // shown, when the history does not open.
    bool open(std::optional<AppPlace> place);
    void followSaving(const SavingState& state);

private:
    void makeWindow();

    std::shared_ptr<Saver> saver;
    AppModel model;
    QPointer<KeptWindow> window_;
};

// Credits the next version of a note to the AI that changed it. On the caller's thread; a history that does
// not open, or a failed write, is one line in the log and nothing more.
void recordExpectedAIChange(const QString& noteID, const QString& who, Saver& saver);
// Takes back that credit, when the change did not reach its note. As recordExpectedAIChange.
void withdrawExpectedAIChange(const QString& noteID, Saver& saver);

} // namespace quillby
