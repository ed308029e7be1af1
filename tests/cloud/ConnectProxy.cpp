/*
 * Listens on a free loopback port, reads the head of each CONNECT request, notes its target and
 * then passes bytes between the client and the target until either side closes. All socket work
 * runs on the thread of `queue`, driven by Qt's signals: `arrived` deals with a connection until
 * its head is whole, and `open` takes over from there. The caller's thread reads only the port,
 * set before the constructor returns, and the list of targets under the lock.
 */
#include "ConnectProxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>

namespace quillby::test {

ConnectProxy::ConnectProxy() {
    // Qt sockets belong to the thread that makes them, so the server is made on the queue. sync
    // waits for it, so `port` is set before anyone can ask for the address.
    const bool listening = queue.sync([this] {
        server = new QTcpServer;
        QObject::connect(server, &QTcpServer::newConnection, server, [this] {
            // One newConnection signal can stand for several clients, hence the loop.
            while (QTcpSocket* client = server->nextPendingConnection()) {
                QObject::connect(client, &QIODevice::readyRead, client, [this, client] { arrived(client); });
                QObject::connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
            }
        });
        port = server->listen(QHostAddress::LocalHost) ? server->serverPort() : 0;
        return port != 0;
    });
    if (!listening)
        throw std::runtime_error("the proxy could not listen on 127.0.0.1");
}

ConnectProxy::~ConnectProxy() {
    // The client sockets are children of the server, and each upstream socket is a child of its
    // client, so this closes all tunnels, on the thread that owns them.
    queue.sync([this] { delete server; });
}

QString ConnectProxy::address() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

QStringList ConnectProxy::tunnels() const {
    std::lock_guard lock(mutex);
    return targets;
}

void ConnectProxy::arrived(QTcpSocket* client) {
    // The request head is gathered in the socket until it is whole; then the socket is a tunnel.
    if (client->property("tunnel").toBool() || !client->peek(64 * 1024).contains("\r\n\r\n"))
        return;
    const QByteArray bytes = client->readAll();
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> words = bytes.first(bytes.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "CONNECT") {
        client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    {
        // Noted before connecting, so a target that cannot be reached is listed too.
        std::lock_guard lock(mutex);
        targets.append(QString::fromLatin1(words[1]));
    }
    client->setProperty("tunnel", true);
    open(client, words[1], bytes.sliced(headEnd + 4));
}

void ConnectProxy::open(QTcpSocket* client, const QByteArray& target, const QByteArray& rest) {
    // The last colon, since an IPv6 host has colons of its own: "[::1]:443" gives host "::1" and
    // port 443.
    const qsizetype colon = target.lastIndexOf(':');
    auto* upstream = new QTcpSocket(client);
    QObject::connect(upstream, &QAbstractSocket::connected, client, [client, upstream, rest] {
        // The 200 must come before any byte of the target. `rest` came with the head, so it goes
        // ahead of what the client sent since.
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        upstream->write(rest);
        upstream->write(client->readAll());
    });
    QObject::connect(upstream, &QIODevice::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(client, &QIODevice::readyRead, upstream, [client, upstream] {
        // Until the target is connected, bytes wait in the client's buffer for the handler above.
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    QObject::connect(upstream, &QAbstractSocket::disconnected, client,
                     [client] { client->disconnectFromHost(); });
    QObject::connect(upstream, &QAbstractSocket::errorOccurred, client,
                     [client] { client->disconnectFromHost(); });
    QObject::connect(client, &QAbstractSocket::disconnected, upstream,
                     [upstream] { upstream->disconnectFromHost(); });
    upstream->connectToHost(QString::fromLatin1(target.first(colon).replace('[', "").replace(']', "")),
                            quint16(target.sliced(colon + 1).toUInt()));
}

} // namespace quillby::test
