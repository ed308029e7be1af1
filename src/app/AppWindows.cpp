/*
 * Ties the one main window and its model to the Saver. The constructor sets the hooks and begins
 * to follow the saving state; open then fetches the history, hands state and history to the model,
 * and makes the window the first time this succeeds. The two free functions at the end serve the
 * cloud hooks and turn a failure into a log line.
 */
#include "app/AppWindows.h"

#include "app/AppView.h"
#include "app/KeptWindow.h"
#include "bear/RestorerFactory.h"
#include "bear/Saver.h"
#include "platform/Failure.h"
#include "platform/SystemLog.h"
#include "ui/Palette.h"

#include <QAction>
#include <QVBoxLayout>

namespace quillby {

AppWindows::AppWindows(std::shared_ptr<Saver> saver, std::function<void()> seeWhy, QObject* parent,
                       CloudModel::Parts cloud)
    : QObject(parent), saver(std::move(saver)), model(std::move(cloud)) {
    // From here on the bare name saver is the parameter, already moved from and empty, so the body
    // writes this->saver throughout.
    model.seeWhy = std::move(seeWhy);
    // The hooks hold the Saver, never this keeper.
    model.history().restorer = [saver = this->saver](int64_t versionID) {
        return withRestorer(saver, versionID, &Restorer::restore);
    };
    model.history().putter = [saver = this->saver](int64_t versionID) {
        return withRestorer(saver, versionID, &Restorer::putBack);
    };
    // Called on the cloud's background threads while an AI change is applied.
    CloudModel& cloudModel = model.cloud();
    cloudModel.saveFirst = [saver = this->saver] { return saveNowAndWait(*saver); };
    cloudModel.expectAIChange = [saver = this->saver](const QString& noteID, const QString& by) {
        recordExpectedAIChange(noteID, by, *saver);
    };
    cloudModel.withdrawAIChange = [saver = this->saver](const QString& noteID) {
        withdrawExpectedAIChange(noteID, *saver);
    };
    connect(this->saver.get(), &Saver::stateChanged, this, &AppWindows::followSaving);
    // The connection delivers later changes only, so the present state is taken by hand. No window
    // exists yet, so this draws nothing.
    followSaving(this->saver->state());
}

AppWindows::~AppWindows() {
    // The window has no parent to delete it. It must go here, before the members do, because its
    // AppView refers to the model. Before the first open the pointer is null and nothing happens.
    delete window_;
}

// A hidden window gets no refresh; the model still takes the state, and open sets it again before
// showing the window.
void AppWindows::followSaving(const SavingState& state) {
    model.setSaving(state);
    model.history().setSavingIsLevel(state.kind == SavingState::Kind::saving);
    if (window_ && window_->isVisible())
        model.refresh();
}

bool AppWindows::open(std::optional<AppPlace> place) {
    std::shared_ptr<HistoryStore> store = saver->storeOrLog();
    if (!store) {
        // The saving state may still say all is well: a pass now lets every window tell why it is not.
        saver->poke();
        return false;
    }
    model.setSaving(saver->state());
    model.history().setSavingIsLevel(saver->state().kind == SavingState::Kind::saving);
    model.start(std::move(store), place);
    // Made after the model has started, so the view is built on a model that already has its
    // history.
    if (!window_)
        makeWindow();
    window_->bringForward();
    return true;
}

void AppWindows::makeWindow() {
    window_ = new KeptWindow(frameName);
    window_->setWindowTitle(QStringLiteral("Quillby"));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppView(model, window_));
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Palette::background.current());
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->setMinimumSize(820, 420);
    window_->resize(1040, 660);
    // Read this once: an action set after the first open would not reach the window.
    if (quitAction)
        window_->addAction(quitAction);
    // Comes last because it centres the window by its present size, 1040 by 660, before a saved
    // frame may replace both size and position.
    window_->placeFirstTime();
}

void recordExpectedAIChange(const QString& noteID, const QString& who, Saver& saver) {
    const std::shared_ptr<HistoryStore> store = saver.storeOrLog();
    if (!store)
        return;
    // The cloud hook calls this on a background thread, so an exception from the store ends here
    // as a log line instead of reaching the cloud's work.
    try {
        store->expectAIChange(noteID, who, saver.clock());
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("record the AI change: ") + describe(error));
    }
}

void withdrawExpectedAIChange(const QString& noteID, Saver& saver) {
    const std::shared_ptr<HistoryStore> store = saver.storeOrLog();
    if (!store)
        return;
    try {
        store->withdrawAIChange(noteID);
    } catch (const std::exception& error) {
        logCouldNot(QStringLiteral("take back the AI change: ") + describe(error));
    }
}

} // namespace quillby
