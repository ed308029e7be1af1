#pragma once

#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace quillby::test {

// A proxy on 127.0.0.1 that takes CONNECT requests and carries the bytes of each tunnel both ways, as a
// proxy of the environment would. Runs on a thread of its own. Thread-safe: `targets` is guarded by
// `mutex`; the sockets belong to the proxy's thread.
class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "http://127.0.0.1:PORT", as the environment names a proxy.
    QString address() const;
    // The "host:port" of each tunnel asked for so far.
    QStringList tunnels() const;

private:
    void arrived(QTcpSocket* client);
    void open(QTcpSocket* client, const QByteArray& target, const QByteArray& rest);

    SerialQueue queue{QStringLiteral("connect proxy")};
    mutable std::mutex mutex;
    QStringList targets;
    // The proxy thread's own.
    QTcpServer* server = nullptr;
    quint16 port = 0;
};

} // namespace quillby::test
