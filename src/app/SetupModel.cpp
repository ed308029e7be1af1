#include "SetupModel.h"

#include "platform/UserDefaults.h"

namespace quillby {

SetupModel::SetupModel(Check check, QObject* parent)
    : QObject(parent), check(std::move(check)), access_(this->check()) {
    noteReady();
    timer.setInterval(recheckMilliseconds);
    // The timer belongs to the model, so nothing fires for a model that is gone.
    connect(&timer, &QTimer::timeout, this, &SetupModel::recheck);
    timer.start();
}

void SetupModel::recheck() {
    BearAccess next = check();
    if (next == access_)
        return;
    access_ = std::move(next);
    noteReady();
    Q_EMIT accessChanged(access_);
    Q_EMIT changed();
}

std::optional<Seconds> SetupModel::lastReminder() const {
    return dateDefault(lastReminderKey);
}

void SetupModel::noteReady() {
    // Never set back: a later loss of access is then told apart from a first setup.
    if (access_.isReady())
        setBoolDefault(hasReadBearKey, true);
}

} // namespace quillby
