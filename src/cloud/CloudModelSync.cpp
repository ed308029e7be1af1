// The cloud model's repeating sync run, its tag choice and its readings of Bear's notes.
#include "CloudModel.h"
#include "bear/BearTool.h"
#include "cloud/CloudApplying.h"
#include "cloud/CloudBackground.h"
#include "platform/SystemLog.h"

#include <QSettings>
#include <algorithm>

namespace quillby {

namespace {

const QString choiceKey = QStringLiteral("cloudChoice");
const QString choiceLostKey = QStringLiteral("cloudChoiceUnreadable");

// What one background reading brings back, so that the tags and the caught notes reach the model
// together.
struct Reading {
    QStringList tags;
    std::vector<CaughtNote> caught;
};

// Expects at least 1: cycle() passes no problem at all when the tally counts no failures.
QString failedNotesText(int64_t failed) {
    if (failed == 1)
        return QStringLiteral("1 note could not be sent.");
    return QString::number(failed) + QStringLiteral(" notes could not be sent.");
}

} // namespace

void CloudModel::startRepeating() {
    if (repeating)
        return;
    repeating = true;
    // Holds the model weakly and the sleep itself, so that it only sleeps once the model is gone.
    [](QPointer<CloudModel> self,
       std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep) -> QCoro::Task<> {
        int64_t elapsed = 0;
        if (self)
            co_await self->sync();
        for (;;) {
            co_await sleep(std::chrono::seconds(5));
            elapsed += 5;
            if (!self)
                continue;
            if (elapsed % 30 != 0) {
                co_await self->checkForChanges();
                continue;
            }
            // A store that gave no answer is asked again at the pace of the full runs.
            if (self->passState == PassState::silent)
                co_await self->readPass(false);
            if (self)
                co_await self->sync();
        }
    }(this, parts.sleep);
}

QCoro::Task<> CloudModel::sync() {
    if (currentStep.kind != Step::Kind::signedIn || !heldPass)
        co_return;
    if (isRunning) {
        askedAgain = true;
        co_return;
    }
    isRunning = true;
    QPointer<CloudModel> self = this;
    for (;;) {
        const CycleEnd end = co_await cycle();
        if (!self)
            co_return;
        if (end == CycleEnd::ended || !askedAgain)
            break;
    }
    endRun();
}

void CloudModel::endRun() {
    isRunning = false;
    setSending(std::nullopt);
}

// The step alone cannot tell a second sign-in from the first, so the generation noted at the start
// is compared too.
bool CloudModel::isStale(uint64_t generation) const {
    return generation != passGeneration || currentStep.kind != Step::Kind::signedIn;
}

QCoro::Task<CloudModel::CycleEnd> CloudModel::cycle() {
    QPointer<CloudModel> self = this;
    askedAgain = false;
    // Read for each cycle: a sign-out or another sign-in while the run went on must not be met with the
    // token of the pass before.
    const std::optional<CloudPass> pass = heldPass;
    const uint64_t generation = passGeneration;
    if (!pass || isStale(generation))
        co_return CycleEnd::ended;
    const QString token = pass->token;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    const auto sleep = parts.sleep;
#define QUILLBY_CYCLE_GOES_ON()                                                                              \
    if (!self)                                                                                               \
        co_return CycleEnd::gone;                                                                            \
    if (isStale(generation))                                                                                 \
        co_return CycleEnd::ended;
    try {
        co_await refresh();
        QUILLBY_CYCLE_GOES_ON()
        const std::optional<CloudSubscription> subscription = co_await cloud->fetchSubscription(token);
        QUILLBY_CYCLE_GOES_ON()
        setSubscription(subscription);
        publish(isSubscriptionKnown, true);
        if (choiceLost) {
            // Nothing chosen is not what the person chose: the cloud keeps what it holds, and the changes
            // of AIs wait, until the tags are chosen again.
            setSyncProblem(choiceLostText);
            changesHeld = true;
            co_return CycleEnd::completed;
        }
        const bool sendNotes = subscription && subscription->active;
        if (sendNotes) {
            co_await cloud->putTagLists(currentChoice, token);
            QUILLBY_CYCLE_GOES_ON()
        }
        const bool listed = co_await applyAIChanges(token);
        QUILLBY_CYCLE_GOES_ON()
        if (listed) {
            co_await sleep(settle);
            QUILLBY_CYCLE_GOES_ON()
            co_await refresh();
            QUILLBY_CYCLE_GOES_ON()
        }
        const SendTally tally = co_await sendPass(token, sendNotes);
        QUILLBY_CYCLE_GOES_ON()
        // The account's own ids only, with its own token.
        CloudChangeRecords records(parts.defaults, pass->email);
        for (const qint64 id : records.applied().value_or(std::set<qint64>{})) {
            // A change the service does not know any more has nothing left to report: its report may have
            // gone through while the answer was lost.
            try {
                co_await cloud->markDone(id, token);
            } catch (const CloudRefusal& refusal) {
                if (!refusal.isNotFound())
                    throw;
            }
            QUILLBY_CYCLE_GOES_ON()
            std::set<qint64> applied = records.applied().value_or(std::set<qint64>{});
            applied.erase(id);
            records.storeApplied(applied);
        }
        publish(currentStorage, std::optional(Storage{tally.used, tally.limit}));
        publish(waitingFiles, tally.left);
        setSyncProblem(tally.failed == 0 ? std::nullopt : std::optional(failedNotesText(tally.failed)));
        changesHeld = false;
        co_return CycleEnd::completed;
    } catch (...) {
        if (!self)
            co_return CycleEnd::gone;
        if (isStale(generation))
            co_return CycleEnd::ended;
        co_return handleFailedCycle(std::current_exception()) ? CycleEnd::failed : CycleEnd::ended;
    }
#undef QUILLBY_CYCLE_GOES_ON
}

// Rethrows the error to sort it by type. False means that the user was signed out here; true means
// that the sign-in stands and a later cycle may succeed.
bool CloudModel::handleFailedCycle(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudRefusal& refusal) {
        if (refusal.kind == CloudRefusal::Kind::signInAgain) {
            forgetPass();
            setStep(Step::signedOut());
            setProblem(signInAgainText);
            return false;
        }
        setSyncProblem(accountProblemText(error));
    } catch (const BearRefusal&) {
        setSyncProblem(QStringLiteral("A change from your AI could not reach Bear. Quillby will try again."));
    } catch (const NotSavedFirst&) {
        setSyncProblem(
            QStringLiteral("A change from your AI is waiting, because Quillby's history is not saving."));
    } catch (...) {
        setSyncProblem(readBearText);
    }
    // Stops the five-second checks from starting syncs for listed changes until a cycle completes,
    // so a lasting failure is retried by the thirty-second sync instead.
    changesHeld = true;
    return true;
}

QCoro::Task<SendTally> CloudModel::sendPass(QString token, bool sendNotes) {
    // The closures name the model by its number alone: copies of them are made and dropped on either thread,
    // and a closure that holds nothing but numbers is safe to copy and drop anywhere. A note is no longer
    // chosen once the pass the run began with is not the stored one.
    const uint64_t model = liveID;
    const uint64_t generation = passGeneration;
    std::function<bool(const CaughtNote&)> stillChosen = [model, generation](const CaughtNote& note) {
        // A model that is gone answers no, so the rest of the pass sends nothing more.
        const CloudModel* found = live(model);
        return found && !found->isStale(generation) && found->stillChosen(note);
    };
    std::function<void(int64_t, int64_t)> showSending = [model](int64_t done, int64_t of) {
        if (CloudModel* found = live(model))
            found->showSending(done, of);
    };
    // The pass runs on a thread of its own and reads its source and client there; both are held until it
    // ends, whatever becomes of the model.
    auto sending = std::make_shared<CloudSending>(CloudSending{*parts.source, *parts.cloud});
    // The choice is copied as it stands now; a tag change during the pass takes effect through
    // stillChosen alone.
    auto pass = [sending, source = parts.source, cloud = parts.cloud, sync = currentChoice.sync,
                 exclude = currentChoice.exclude, token, sendNotes, stillChosen, showSending] {
        return sending->sendPass(sync, exclude, token, sendNotes, stillChosen, showSending);
    };
    co_return co_await runOnQueue<SendTally>(sendQueue(), std::move(pass));
}

QCoro::Task<> CloudModel::checkForChanges() {
    if (currentStep.kind != Step::Kind::signedIn || isRunning || !heldPass)
        co_return;
    const CloudPass pass = *heldPass;
    QPointer<CloudModel> self = this;
    if (isWaitingToPay) {
        const std::optional<bool> active = co_await refreshSubscription();
        if (!self)
            co_return;
        if (active == true) {
            setWaitingToPay(false);
            co_await sync();
            co_return;
        }
    }
    if (changesHeld)
        co_return;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    QList<CloudChange> changes;
    try {
        changes = co_await cloud->fetchChanges(pass.token);
    } catch (...) {
        co_return;
    }
    if (self && !changes.isEmpty())
        co_await self->sync();
}

QCoro::Task<bool> CloudModel::applyAIChanges(QString token) {
    QPointer<CloudModel> self = this;
    // Taken before the first wait: the changes listed are the account's of this token, and only its records
    // may take them, even when another account signs in while they are on their way.
    const uint64_t generation = passGeneration;
    const std::optional<QString> email = heldPass ? std::optional(heldPass->email) : std::nullopt;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    const QList<CloudChange> changes = co_await cloud->fetchChanges(token);
    if (!self)
        co_return !changes.isEmpty();
    if (changes.isEmpty())
        co_return false;
    auto readIDs = [source = parts.source, sync = currentChoice.sync, exclude = currentChoice.exclude] {
        std::set<QString> ids;
        for (const CaughtNote& note : source->catchNotes(sync, exclude))
            ids.insert(note.id);
        return ids;
    };
    const std::set<QString> sentIDs = co_await inBackground(std::move(readIDs));
    if (!self)
        co_return true;
    if (!email || isStale(generation))
        co_return true;
    CloudChangeRecords records(parts.defaults, *email);
    if (records.unsure()) {
        std::set<qint64> listed;
        for (const CloudChange& change : changes)
            listed.insert(change.id);
        records.settle(listed);
    }
    for (const CloudChange& change : changes) {
        if (!self || isStale(generation))
            co_return true;
        if (records.applied().value_or(std::set<qint64>{}).contains(change.id))
            continue;
        // Made apart from the co_await: GCC 12 mishandles copied arguments inside its full-expression.
        QCoro::Task<> applying = applyOne(change, sentIDs, records);
        co_await std::move(applying);
    }
    co_return true;
}

QCoro::Task<> CloudModel::applyOne(CloudChange change, std::set<QString> sentIDs,
                                   CloudChangeRecords records) {
    QPointer<CloudModel> self = this;
    // Recorded before anything is written, with the time of the first try: a write cut short, by a tool
    // that gave no answer after it wrote or by the end of the program, is looked for in Bear before the
    // change is written again.
    std::map<qint64, Seconds> applying = records.applying().value_or(std::map<qint64, Seconds>{});
    const auto earlier = applying.find(change.id);
    const std::optional<Seconds> triedSince =
        earlier == applying.end() ? std::nullopt : std::optional(earlier->second);
    if (!triedSince) {
        applying[change.id] = currentTime();
        records.storeApplying(applying);
    }
    std::map<qint64, int> refusals = records.refusals().value_or(std::map<qint64, int>{});
    const bool lastTry = refusals[change.id] + 1 >= changeTries;
    auto attempt = std::make_shared<CloudApplying::Try>();
    auto write = [bear = parts.bear, source = parts.source, saveFirst = saveFirst, expect = expectAIChange,
                  withdraw = withdrawAIChange, change, sentIDs, triedSince, lastTry, attempt] {
        const auto findMade = [source](const QString& text, Seconds since) {
            return source->findMade(text, since);
        };
        const CloudApplying applying{*bear, saveFirst, expect, withdraw, findMade};
        // On the last try, a write whose outcome is unknown may have landed: a copy now would be one too
        // many, and a copy cut short the same way would be made again on every cycle after.
        try {
            applying.apply(change, sentIDs, triedSince, attempt.get());
        } catch (const BearRefusal& refusal) {
            if (!lastTry)
                throw;
            bool answered = !(attempt->writing && refusal.outcomeUnknown());
            if (answered) {
                try {
                    applying.duplicate(change, triedSince, attempt.get());
                } catch (const BearRefusal& again) {
                    if (!(attempt->writing && again.outcomeUnknown()))
                        throw;
                    answered = false;
                }
            }
            if (!answered)
                logCouldNot(
                    QStringLiteral("tell whether a change from your AI reached Bear: its tool did not "
                                   "answer, and the change is not written again."));
        }
    };
    std::exception_ptr failure;
    bool unknown = true;
    try {
        co_await inBackground(std::move(write));
    } catch (const BearRefusal& refusal) {
        failure = std::current_exception();
        unknown = attempt->writing && refusal.outcomeUnknown();
        refusals[change.id] += 1;
    } catch (const NotSavedFirst&) {
        failure = std::current_exception();
        unknown = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (refusals[change.id] > 0)
            records.storeRefusals(refusals);
        // Nothing was written on this try: unless an earlier one may have written it, the next try is an
        // ordinary one.
        if (!unknown && !triedSince) {
            applying = records.applying().value_or(std::map<qint64, Seconds>{});
            applying.erase(change.id);
            records.storeApplying(applying);
        }
        std::rethrow_exception(failure);
    }
    std::set<qint64> applied = records.applied().value_or(std::set<qint64>{});
    applied.insert(change.id);
    records.storeApplied(applied);
    applying = records.applying().value_or(std::map<qint64, Seconds>{});
    applying.erase(change.id);
    records.storeApplying(applying);
    refusals = records.refusals().value_or(std::map<qint64, int>{});
    refusals.erase(change.id);
    records.storeRefusals(refusals);
}

// Removes the tag from both lists, whatever its case, before adding it to one; no mark leaves it
// in neither. Unmarking a synced tag or excluding one syncs at once, so withdrawn notes need not
// wait for the next repeat. Newly syncing an unmarked tag waits for it.
QCoro::Task<> CloudModel::setMark(QString tag, std::optional<CloudMark> mark) {
    CloudChoice next = currentChoice;
    const std::optional<CloudMark> old = currentChoice.markFor(tag);
    const QString lowered = tag.toLower();
    const auto sameTag = [&](const QString& entry) { return entry.toLower() == lowered; };
    next.sync.removeIf(sameTag);
    next.exclude.removeIf(sameTag);
    bool syncAfter = old == CloudMark::sync;
    if (mark == CloudMark::exclude) {
        next.exclude.append(tag);
        syncAfter = true;
    } else if (mark == CloudMark::sync) {
        next.sync.append(tag);
    }
    co_await storeChoice(std::move(next), syncAfter);
}

QCoro::Task<> CloudModel::storeChoice(CloudChoice choice, bool syncAfter) {
    QPointer<CloudModel> self = this;
    publish(currentChoice, choice);
    parts.defaults->setValue(choiceKey, choice.json());
    parts.defaults->remove(choiceLostKey);
    parts.defaults->sync();
    if (choiceLost) {
        choiceLost = false;
        changesHeld = false;
        if (currentSyncProblem == choiceLostText)
            setSyncProblem(std::nullopt);
    }
    co_await refresh();
    if (self && syncAfter)
        co_await self->sync();
}

// Reads tags and notes in the background and publishes them. When the reading fails, the earlier
// values stay and only the problem is set.
QCoro::Task<> CloudModel::refresh() {
    QPointer<CloudModel> self = this;
    const CloudChoice snapshot = currentChoice;
    std::optional<Reading> reading;
    try {
        auto read = [source = parts.source, snapshot] {
            Reading found;
            found.tags = source->readTags();
            found.caught = source->catchNotes(snapshot.sync, snapshot.exclude);
            return found;
        };
        reading = co_await inBackground(std::move(read));
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!reading) {
        setSyncProblem(readBearText);
        co_return;
    }
    // The tags do not depend on the choice, so they are published even when it changed during the
    // reading.
    publish(tagTitles, std::move(reading->tags));
    // A reading for an older choice: the reading for the newer one is under way.
    if (currentChoice == snapshot)
        publish(caughtNotes, std::move(reading->caught));
}

} // namespace quillby
