#include "CloudModel.h"

#include "cloud/BearNoteSource.h"
#include "cloud/CloudBackground.h"
#include "cloud/CloudClient.h"
#include "cloud/KeychainPass.h"
#include "cloud/TagPath.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QHostInfo>
#include <QSettings>
#include <QVariantList>
#include <map>
#include <qcoro/qcorotimer.h>

namespace quillby {

namespace {

const QString choiceKey = QStringLiteral("cloudChoice");
const QString choiceLostKey = QStringLiteral("cloudChoiceUnreadable");
const QString baseKey = QStringLiteral("cloudBaseAddress");
const QString standardBase = QStringLiteral("https://cloud.quillby.app");
// Lets a trial setup, such as the demo, keep its sign-in apart from the program's own.
const QString passServiceKey = QStringLiteral("cloudKeychainService");

// The models that exist, by number; read and written on the main thread only.
std::map<uint64_t, CloudModel*>& liveModels() {
    static std::map<uint64_t, CloudModel*> models;
    return models;
}

uint64_t newModelID() {
    // Numbers start at 1 and are not handed out again, so the number of a destroyed model cannot
    // lead to a later one, even one at the same address.
    static uint64_t last = 0;
    return ++last;
}

} // namespace

QThreadPool& cloudPool() {
    // The pool is deliberately left undeleted: destroying a QThreadPool waits for its jobs, which
    // would hold up the program's exit.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("cloud"));
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

SerialQueue& sendQueue() {
    static SerialQueue* const queue = new SerialQueue(QStringLiteral("cloud send"));
    return *queue;
}

SerialQueue& passQueue() {
    static SerialQueue* const queue = new SerialQueue(QStringLiteral("cloud pass"));
    return *queue;
}

CloudModel::Parts CloudModel::Parts::standard() {
    Parts parts;
    const std::unique_ptr<QSettings> settings = userDefaults();
    parts.base = QUrl(settings->value(baseKey, standardBase).toString());
    CloudSetup setup;
    setup.base = parts.base;
    parts.cloud = std::make_shared<CloudClient>(std::move(setup));
    parts.passes =
        std::make_shared<KeychainPass>(settings->value(passServiceKey, standardService()).toString());
    parts.device = QHostInfo::localHostName();
    if (parts.device.isEmpty())
        parts.device = QStringLiteral("Mac");
    parts.source = std::make_shared<BearNoteSource>(BearLibrary());
    parts.defaults = userDefaults();
    parts.bear = std::make_shared<BearTool>(15);
    parts.open = [](QUrl address) { return QDesktopServices::openUrl(address); };
    parts.sleep = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); };
    return parts;
}

CloudModel::CloudModel(Parts parts, QObject* parent)
    : QObject(parent), parts(std::move(parts)), liveID(newModelID()) {
    liveModels()[liveID] = this;
    QSettings& defaults = *this->parts.defaults;
    // Looked at before anything writes the file again, which would make it whole.
    const bool cut = CloudChangeRecords::cutShort(defaults);
    const QVariant stored = defaults.value(choiceKey);
    const std::optional<CloudChoice> choice =
        stored.isValid() ? CloudChoice::fromJSON(stored.toByteArray()) : std::optional(CloudChoice{});
    currentChoice = choice.value_or(CloudChoice{});
    // A choice that a cut took with it, or that cannot be read, is left as it is, and so is the record of
    // that: the file is made whole by the next write.
    choiceLost = !choice || (cut && !stored.isValid()) || defaults.value(choiceLostKey).toBool();
    if (choiceLost) {
        defaults.setValue(choiceLostKey, true);
        defaults.sync();
        currentSyncProblem = choiceLostText;
        changesHeld = true;
    }
    if (cut)
        CloudChangeRecords::markUnsure(defaults);
    // Signed out until the store has answered; a slow store keeps the window free meanwhile. The run at
    // launch, when it began before the answer, waits for it.
    readPass(true);
}

CloudModel::~CloudModel() {
    liveModels().erase(liveID);
}

CloudModel* CloudModel::live(uint64_t id) {
    const auto found = liveModels().find(id);
    return found == liveModels().end() ? nullptr : found->second;
}

void CloudModel::setStep(Step step) {
    if (step != currentStep)
        unkept.reset();
    // Nothing of an account outlives its sign-out into the next one.
    if (step.kind == Step::Kind::signedOut) {
        setSubscription(std::nullopt);
        publish(isSubscriptionKnown, false);
        publish(currentStorage, std::optional<Storage>());
        publish(waitingFiles, int64_t(0));
        setWaitingToPay(false);
        setSending(std::nullopt);
    }
    publish(currentStep, std::move(step));
}

void CloudModel::setProblem(std::optional<QString> problem) {
    publish(currentProblem, std::move(problem));
}

void CloudModel::setSending(std::optional<Sending> value) {
    publish(sendingNow, value);
}

void CloudModel::setSyncProblem(std::optional<QString> value) {
    publish(currentSyncProblem, std::move(value));
}

void CloudModel::setSubscription(std::optional<CloudSubscription> value) {
    publish(currentSubscription, std::move(value));
}

void CloudModel::setWaitingToPay(bool value) {
    publish(isWaitingToPay, value);
}

QCoro::Task<> CloudModel::readPass(bool syncAfter) {
    QPointer<CloudModel> self = this;
    const uint64_t generation = passGeneration;
    publish(passState, PassState::reading);
    std::optional<CloudPass> pass;
    std::optional<QString> cannotTell;
    try {
        // Made apart from the co_await: GCC 12 mishandles a lambda inside its full-expression.
        auto read = [passes = parts.passes] { return passes->read(); };
        QCoro::Task<std::optional<CloudPass>> reading = inTurn(passQueue(), std::move(read));
        pass = co_await std::move(reading);
    } catch (const CouldNotKeepPass& failure) {
        cannotTell = failure.keyring == CouldNotKeepPass::Keyring::locked    ? keyringLockedText
                     : failure.keyring == CouldNotKeepPass::Keyring::missing ? keyringMissingText
                                                                             : keyringSilentReadText;
    }
    if (!self)
        co_return;
    // A pass kept or forgotten meanwhile is the pass now, whatever the store said before.
    if (generation != passGeneration) {
        publish(passState, PassState::answered);
        co_return;
    }
    if (cannotTell) {
        setProblem(*cannotTell);
        publish(passState, PassState::silent);
        co_return;
    }
    heldPass = pass;
    adoptRecords();
    if (currentProblem == keyringSilentReadText || currentProblem == keyringLockedText ||
        currentProblem == keyringMissingText)
        setProblem(std::nullopt);
    if (pass && currentStep.kind == Step::Kind::signedOut)
        setStep(Step::signedIn(pass->email));
    publish(passState, PassState::answered);
    if (pass && syncAfter && repeating)
        co_await sync();
}

QCoro::Task<> CloudModel::keepPass(CloudPass pass) {
    QPointer<CloudModel> self = this;
    const uint64_t generation = ++passGeneration;
    auto keep = [passes = parts.passes, pass] { passes->keep(pass); };
    QCoro::Task<> keeping = inTurn(passQueue(), std::move(keep));
    co_await std::move(keeping);
    if (!self || generation != passGeneration)
        co_return;
    heldPass = pass;
    adoptRecords();
    publish(passState, PassState::answered);
}

void CloudModel::forgetPass() {
    ++passGeneration;
    heldPass.reset();
    publish(passState, PassState::answered);
    // Not waited for: the service no longer takes the pass anyway, and the next sign-in replaces it.
    passQueue().async([passes = parts.passes] {
        try {
            passes->forget();
        } catch (const CouldNotKeepPass&) {
        }
    });
}

std::optional<CloudChangeRecords> CloudModel::records() const {
    if (!heldPass)
        return std::nullopt;
    return CloudChangeRecords(parts.defaults, heldPass->email);
}

void CloudModel::adoptRecords() {
    if (std::optional<CloudChangeRecords> own = records())
        own->adoptUnkeyed();
}

std::set<qint64> CloudModel::appliedChanges() const {
    const std::optional<CloudChangeRecords> own = records();
    return own ? own->applied().value_or(std::set<qint64>{}) : std::set<qint64>{};
}

void CloudModel::storeApplied(const std::set<qint64>& ids) {
    if (std::optional<CloudChangeRecords> own = records())
        own->storeApplied(ids);
}

bool CloudModel::stillChosen(const CaughtNote& note) const {
    // Exclusion wins: a note matched by both the sync and the exclude tags is not chosen.
    return tagMatches(currentChoice.sync, note.tags) && !tagMatches(currentChoice.exclude, note.tags) &&
           !tagMatches(neverSyncTags, note.tags);
}

void CloudModel::showSending(int64_t done, int64_t of) {
    // 3 of 10 is shown; 10 of 10 clears the display, and so does 0 of 0.
    setSending(done < of ? std::optional(Sending{done, of}) : std::nullopt);
}

} // namespace quillby
