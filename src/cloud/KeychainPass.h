#pragma once

#include "CloudPassKeeping.h"

#include <QByteArray>
#include <QString>

namespace quillby {

// The service name of the pass's item: the bundle identifier followed by ".cloud".
QString standardService();

// The sign-in pass in the desktop's Secret Service, as one item: key "pass" under the service name, the pass
// as JSON. Never falls back to a file in the clear. Every job of the secret store runs on one thread of its
// own, for the whole process (the store's client is bound to the thread that first used it); each operation
// waits there for its job, so the caller's thread runs no event loop meanwhile. Callable from any thread.
class KeychainPass : public CloudPassKeeping {
public:
    explicit KeychainPass(QString service = standardService()) : service(std::move(service)) {}

    const QString service;

    std::optional<CloudPass> read() override;
    void keep(const CloudPass& pass) override;
    void forget() override;

private:
    friend class KeychainPassPeer;
    // Writes the item's data as it stands.
    void keepData(const QByteArray& data);
};

} // namespace quillby
