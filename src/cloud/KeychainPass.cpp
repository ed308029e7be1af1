#include "KeychainPass.h"

#include "CloudRefusal.h"
#include "CloudWire.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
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
        qAddPostRoutine([] { keptQueue().reset(); });
    });
    return *keptQueue();
}

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// Runs one job on the keychain queue and waits for it at most `patience`. What the job uses is its own, as it
// may outlive the wait.
template <typename Job, typename Prepare>
Outcome runJob(const QString& service, std::chrono::milliseconds patience, Prepare prepare) {
    auto answer = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> outcome = answer->get_future();
    keychainQueue().async([service, prepare, answer] {
        Job job(service);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(passKey);
        prepare(job);
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        job.start();
        if (!finished)
            loop.exec();
        Outcome done{job.error(), job.errorString(), {}};
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            done.data = job.binaryData();
        answer->set_value(std::move(done));
    });
    if (outcome.wait_for(patience) != std::future_status::ready)
        throw CouldNotKeepPass::noAnswer();
    return outcome.get();
}

} // namespace

QString standardService() {
    return bundleIdentifier + QStringLiteral(".cloud");
}

std::optional<CloudPass> KeychainPass::read() {
    const Outcome outcome = runJob<QKeychain::ReadPasswordJob>(service, patience, [](auto&) {});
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
