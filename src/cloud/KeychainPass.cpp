#include "KeychainPass.h"

#include "CloudRefusal.h"
#include "CloudWire.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <qt6keychain/keychain.h>

namespace quillby {

namespace {

const QString passKey = QStringLiteral("pass");

std::unique_ptr<SerialQueue>& keptQueue() {
    static std::unique_ptr<SerialQueue> queue;
    return queue;
}

// Made on first use and ended while the application object still stands, as its thread needs it.
SerialQueue& keychainQueue() {
    static std::once_flag made;
    std::call_once(made, [] {
        keptQueue() = std::make_unique<SerialQueue>(bundleIdentifier + QStringLiteral(".keychain"));
        // Post routines run as the application object is destroyed. The once flag stays set, so no
        // new queue is made afterwards and no operation may start then.
        qAddPostRoutine([] { keptQueue().reset(); });
    });
    return *keptQueue();
}

std::atomic<uint64_t> startedJobs{0};

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
    // Of a read that found nothing: whether the keyring it would be kept in is there and open.
    CouldNotKeepPass::Keyring keyring = CouldNotKeepPass::Keyring::open;
};

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

// One call to the Secret Service on the session bus; an invalid variant when it gave no answer in time.
QVariant askSecrets(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments, std::chrono::milliseconds patience) {
    QDBusMessage call = QDBusMessage::createMethodCall(secretsName, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, int(patience.count()));
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return answer.arguments().first();
}

// Whether the store's default collection, where a pass is kept, is there and unlocked. A locked one hides
// its items from a read that may not ask the person to unlock it, and a read that finds nothing in it
// says nothing of the pass. Takes the store's word when the service does not say.
CouldNotKeepPass::Keyring defaultKeyring(std::chrono::milliseconds patience) {
    const QVariant alias = askSecrets(QStringLiteral("/org/freedesktop/secrets"),
                                      QStringLiteral("org.freedesktop.Secret.Service"),
                                      QStringLiteral("ReadAlias"), {QStringLiteral("default")}, patience);
    if (!alias.canConvert<QDBusObjectPath>())
        return CouldNotKeepPass::Keyring::open;
    const QString collection = alias.value<QDBusObjectPath>().path();
    if (collection == QLatin1String("/"))
        return CouldNotKeepPass::Keyring::missing;
    const QVariant locked =
        askSecrets(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                   {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}, patience);
    return locked.value<QDBusVariant>().variant().toBool() ? CouldNotKeepPass::Keyring::locked
                                                           : CouldNotKeepPass::Keyring::open;
}

// A job waiting its turn: `start` puts it to the store and calls its argument once the store answered;
// `dropped` tells that nobody waits for its outcome any more, so it need not be put at all.
struct QueuedJob {
    std::function<bool()> dropped;
    std::function<void(std::function<void()> ended)> start;
};

// The jobs in their order, and whether one is with the store. Keychain queue only. A job is waited for
// through the queue's own event loop rather than one of its own: blocks that arrived meanwhile would run
// inside such a loop and start their jobs before the one under way ended.
struct JobLine {
    std::deque<QueuedJob> waiting;
    bool busy = false;
};

JobLine& jobLine() {
    static JobLine line;
    return line;
}

void startNextJob() {
    JobLine& line = jobLine();
    while (!line.busy && !line.waiting.empty()) {
        const QueuedJob next = std::move(line.waiting.front());
        line.waiting.pop_front();
        if (next.dropped())
            continue;
        line.busy = true;
        ++startedJobs;
        // Not through the queue: it may be going, when the last job ends at quit.
        next.start([] {
            jobLine().busy = false;
            startNextJob();
        });
    }
}

// Runs one job on the keychain queue after the jobs asked for before it, and waits for it at most
// `patience`. What the job uses is its own, as it may outlive the wait. A read that comes to its turn after
// its caller gave up is not put to the store: a store that stays silent is asked again later, and such
// reads would pile up behind the one it holds.
template <typename Job, typename Prepare>
Outcome runJob(const QString& service, std::chrono::milliseconds patience, Prepare prepare) {
    auto answer = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> outcome = answer->get_future();
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    QueuedJob queued;
    queued.dropped = [givenUp] { return std::is_same_v<Job, QKeychain::ReadPasswordJob> && givenUp->load(); };
    queued.start = [service, prepare, answer, patience](std::function<void()> ended) {
        auto* job = new Job(service);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(passKey);
        prepare(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, answer, ended, patience] {
            Outcome done{job->error(), job->errorString(), {}};
            if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) {
                done.data = job->binaryData();
                if (done.error == QKeychain::EntryNotFound)
                    done.keyring = defaultKeyring(patience);
            }
            answer->set_value(std::move(done));
            job->deleteLater();
            ended();
        });
        job->start();
    };
    keychainQueue().async([queued] {
        jobLine().waiting.push_back(queued);
        startNextJob();
    });
    if (outcome.wait_for(patience) != std::future_status::ready) {
        givenUp->store(true);
        throw CouldNotKeepPass::noAnswer();
    }
    return outcome.get();
}

} // namespace

uint64_t KeychainPass::jobsStarted() {
    return startedJobs.load();
}

QString standardService() {
    return bundleIdentifier + QStringLiteral(".cloud");
}

std::optional<CloudPass> KeychainPass::read() {
    const Outcome outcome = runJob<QKeychain::ReadPasswordJob>(service, patience, [](auto&) {});
    if (outcome.keyring != CouldNotKeepPass::Keyring::open)
        throw CouldNotKeepPass::closed(outcome.keyring);
    if (outcome.error != QKeychain::NoError)
        return std::nullopt;
    try {
        return decodePass(outcome.data);
    } catch (const CloudRefusal&) {
        return std::nullopt;
    }
}

void KeychainPass::keep(const CloudPass& pass) {
    keepData(encodePass(pass));
}

void KeychainPass::keepData(const QByteArray& data) {
    const Outcome outcome = runJob<QKeychain::WritePasswordJob>(
        service, patience, [data](auto& job) { job.setBinaryData(data); });
    if (outcome.error != QKeychain::NoError)
        throw CouldNotKeepPass(outcome.message);
}

void KeychainPass::forget() {
    const Outcome outcome = runJob<QKeychain::DeletePasswordJob>(service, patience, [](auto&) {});
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw CouldNotKeepPass(outcome.message);
}

} // namespace quillby
