/*
 * Stores the sign-in pass with QtKeychain. Reading, writing and deleting each give runJob a job
 * type and a step that prepares the job; runJob carries it out on one shared queue and returns the
 * outcome. A failed read or undecodable data simply means no pass, while a failed write or delete
 * throws CouldNotKeepPass.
 */
#include "KeychainPass.h"

#include "CloudRefusal.h"
#include "CloudWire.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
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

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// Runs one job on the keychain queue and waits for it there.
template <typename Job, typename Prepare> Outcome runJob(const QString& service, Prepare prepare) {
    return keychainQueue().sync([&] {
        Job job(service);
        // The job lives on the stack, so it must not delete itself when it finishes.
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
        // If the job finishes inside start, quit has come before exec and would be lost; entering
        // the loop then would wait forever.
        if (!finished)
            loop.exec();
        Outcome outcome{job.error(), job.errorString(), {}};
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            outcome.data = job.binaryData();
        return outcome;
    });
}

} // namespace

QString standardService() {
    return bundleIdentifier + QStringLiteral(".cloud");
}

std::optional<CloudPass> KeychainPass::read() {
    const Outcome outcome = runJob<QKeychain::ReadPasswordJob>(service, [](auto&) {});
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
    const Outcome outcome =
        runJob<QKeychain::WritePasswordJob>(service, [&](auto& job) { job.setBinaryData(data); });
    if (outcome.error != QKeychain::NoError)
        throw CouldNotKeepPass(outcome.message);
}

void KeychainPass::forget() {
    const Outcome outcome = runJob<QKeychain::DeletePasswordJob>(service, [](auto&) {});
    // Finding no item counts as success, so forgetting twice is fine.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw CouldNotKeepPass(outcome.message);
}

} // namespace quillby
