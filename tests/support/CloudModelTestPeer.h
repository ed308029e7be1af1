/*
 * Writes chosen values straight into a model's fields, leaves the fields not given as they were,
 * and then signals one change for the whole set.
 */
#pragma once

#include "cloud/CloudModel.h"

namespace quillby {

// Puts the cloud model into a state at once, as a finished sync run would, and tells its views. For the
// tests of the pages that show the model.
class CloudModelPeer {
public:
    // An unset field leaves the model's value alone. In the nested optionals a set outer with an
    // empty inner clears it: std::optional<QString>() for syncProblem removes the problem, while
    // std::nullopt keeps the old one.
    struct State {
        std::optional<QStringList> tags = std::nullopt;
        std::optional<std::vector<CaughtNote>> caught = std::nullopt;
        std::optional<std::optional<CloudModel::Sending>> sending = std::nullopt;
        std::optional<std::optional<QString>> syncProblem = std::nullopt;
        std::optional<std::optional<CloudModel::Storage>> storage = std::nullopt;
        std::optional<int64_t> waiting = std::nullopt;
        std::optional<std::optional<CloudSubscription>> subscription = std::nullopt;
        std::optional<bool> busy = std::nullopt;
        std::optional<bool> waitingToPay = std::nullopt;
        std::optional<CloudChoice> choice = std::nullopt;
        std::optional<std::optional<CloudPass>> pass = std::nullopt;
    };

    static void set(CloudModel& model, const State& state) {
        if (state.tags)
            model.tagTitles = *state.tags;
        if (state.caught)
            model.caughtNotes = *state.caught;
        if (state.sending)
            model.sendingNow = *state.sending;
        if (state.syncProblem)
            model.currentSyncProblem = *state.syncProblem;
        if (state.storage)
            model.currentStorage = *state.storage;
        // Asks whether a count was given, not whether it is nonzero, so 0 is written too, as is
        // false for the flags below.
        if (state.waiting)
            model.waitingFiles = *state.waiting;
        // An empty inner value still marks the subscription as known, and nothing here unsets that
        // mark.
        if (state.subscription) {
            model.currentSubscription = *state.subscription;
            model.isSubscriptionKnown = true;
        }
        if (state.busy)
            model.isBusy = *state.busy;
        if (state.waitingToPay)
            model.isWaitingToPay = *state.waitingToPay;
        if (state.choice)
            model.currentChoice = *state.choice;
        if (state.pass)
            model.heldPass = *state.pass;
        // Comes after the last write, so directly connected slots never read a half-set state.
        Q_EMIT model.changed();
    }
};

} // namespace quillby
