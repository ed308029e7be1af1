#pragma once

#include "CloudPassKeeping.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>

namespace quillby {

// The service name of the pass's item: the bundle identifier followed by ".cloud".
QString standardService();

// The sign-in pass in the desktop's Secret Service, as one item: key "pass" under the service name, the pass
// as JSON. Never falls back to a file in the clear. Every job of the secret store runs on one thread of its
// own, for the whole process (the store's client is bound to the thread that first used it), one after the
// other; each operation waits at most `patience` for its job, counted from its call, and runs no event loop
// meanwhile. A job that outlasts it goes on there alone and its outcome is dropped; a read whose caller gave
// up before it came to run is dropped unrun, as its outcome would be. Callable from any
// thread; the cloud model calls it on a background thread.
class KeychainPass : public CloudPassKeeping {
public:
    explicit KeychainPass(QString service = standardService(),
                          std::chrono::milliseconds patience = std::chrono::seconds(10))
        : service(std::move(service)), patience(patience) {}

    const QString service;
    const std::chrono::milliseconds patience;

    // A read that finds nothing while the store's default keyring is locked or missing cannot tell that
    // no pass is kept, and throws CouldNotKeepPass::closed.
    std::optional<CloudPass> read() override;
    void keep(const CloudPass& pass) override;
    void forget() override;

private:
    friend class KeychainPassPeer;
    // How many jobs have been put to the store, in this process.
    static uint64_t jobsStarted();
    // Writes the item's data as it stands.
    void keepData(const QByteArray& data);
};

} // namespace quillby
