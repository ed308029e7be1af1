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
#include <cmath>
#include <map>
#include <qcoro/qcorotimer.h>

namespace quillby {

namespace {

const QString choiceKey = QStringLiteral("cloudChoice");
const QString appliedKey = QStringLiteral("cloudChangesApplied");
const QString baseKey = QStringLiteral("cloudBaseAddress");
const QString standardBase = QStringLiteral("https://cloud.quillby.app");
// Lets a trial setup, such as the demo, keep its sign-in apart from the program's own.
const QString passServiceKey = QStringLiteral("cloudKeychainService");

// The settings file keeps numbers as text, and a list of one element as that element alone.
std::optional<qint64> changeID(const QVariant& element) {
    switch (element.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return element.toLongLong();
    case QMetaType::ULongLong: {
        bool ok = false;
        const qint64 id = element.toLongLong(&ok);
        return ok ? std::optional(id) : std::nullopt;
    }
    case QMetaType::Double: {
        const double value = element.toDouble();
        if (value != std::trunc(value) || std::abs(value) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 id = element.toString().toLongLong(&ok, 10);
        return ok ? std::optional(id) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The models that exist, by number; read and written on the main thread only.
std::map<uint64_t, CloudModel*>& liveModels() {
    static std::map<uint64_t, CloudModel*> models;
    return models;
}

uint64_t newModelID() {
    static uint64_t last = 0;
    return ++last;
}

} // namespace

QThreadPool& cloudPool() {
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
    parts.open = [](QUrl address) { QDesktopServices::openUrl(address); };
    parts.sleep = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); };
    return parts;
}

CloudModel::CloudModel(Parts parts, QObject* parent)
    : QObject(parent), parts(std::move(parts)), liveID(newModelID()) {
    liveModels()[liveID] = this;
    if (const std::optional<CloudPass> pass = this->parts.passes->read())
        currentStep = Step::signedIn(pass->email);
    currentChoice =
        CloudChoice::fromJSON(this->parts.defaults->value(choiceKey).toByteArray()).value_or(CloudChoice{});
}

CloudModel::~CloudModel() {
    liveModels().erase(liveID);
}

CloudModel* CloudModel::live(uint64_t id) {
    const auto found = liveModels().find(id);
    return found == liveModels().end() ? nullptr : found->second;
}

void CloudModel::setStep(Step step) {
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

std::optional<CloudPass> CloudModel::storedPass() const {
    return parts.passes->read();
}

void CloudModel::keepPass(const CloudPass& pass) {
    ++passGeneration;
    parts.passes->keep(pass);
}

void CloudModel::forgetPass() {
    ++passGeneration;
    try {
        parts.passes->forget();
    } catch (const CouldNotKeepPass&) {
        // The service no longer takes it anyway; the next sign-in replaces it.
    }
}

std::set<qint64> CloudModel::appliedChanges() const {
    const QVariant stored = parts.defaults->value(appliedKey);
    if (!stored.isValid())
        return {};
    const QVariantList elements =
        stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList
            ? stored.toList()
            : QVariantList{stored};
    std::set<qint64> ids;
    for (const QVariant& element : elements) {
        const std::optional<qint64> id = changeID(element);
        if (!id)
            return {};
        ids.insert(*id);
    }
    return ids;
}

void CloudModel::storeApplied(const std::set<qint64>& ids) {
    QVariantList list;
    for (const qint64 id : ids)
        list.append(id);
    if (list.isEmpty())
        parts.defaults->remove(appliedKey);
    else
        parts.defaults->setValue(appliedKey, list);
    parts.defaults->sync();
}

bool CloudModel::stillChosen(const CaughtNote& note) const {
    return tagMatches(currentChoice.sync, note.tags) && !tagMatches(currentChoice.exclude, note.tags) &&
           !tagMatches(neverSyncTags, note.tags);
}

void CloudModel::showSending(int64_t done, int64_t of) {
    setSending(done < of ? std::optional(Sending{done, of}) : std::nullopt);
}

} // namespace quillby
