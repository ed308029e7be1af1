/*
 * Plays a fixed list of raw byte answers to whole HTTP requests over plain Qt sockets. Bytes
 * gather per connection in `pending` until `requestLength` finds a whole request; `arrived` then
 * notes its first line, writes the next answer and lets `end` treat the connection as the script
 * says. Sockets are touched on the queue's thread alone, so the constructor, the destructor and
 * `sendUnasked` go through `queue.sync`, while the counts that tests read are under `mutex`.
 */
#include "ScriptedServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>
#include <sys/socket.h>

namespace quillby::test {

namespace {

// The length of a whole request at the start of `bytes`, or -1 while it is incomplete.
qsizetype requestLength(const QByteArray& bytes) {
    // "GET / HTTP/1.1", a line break and "Content-Length: 5" put the blank line at 33, so the
    // whole request is 33 + 4 + 5 = 42 bytes.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    qint64 bodyLength = 0;
    // Splitting at the line feed leaves a carriage return on the lines, which `trimmed` takes off.
    // Without the header the body counts as empty.
    for (const QByteArray& line : bytes.first(headEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().toLower() == "content-length")
            bodyLength = line.sliced(colon + 1).trimmed().toLongLong();
    }
    const qsizetype whole = headEnd + 4 + qsizetype(bodyLength);
    return bytes.size() >= whole ? whole : -1;
}

} // namespace

ScriptedServer::ScriptedServer(QList<ScriptedAnswer> given) : script(std::move(given)) {
    // Qt sockets belong to the thread that makes them, so the server is made on the queue. Waiting
    // for it means `port` is set before `base()` can be called.
    const bool listening = queue.sync([this] {
        server = new QTcpServer;
        QObject::connect(server, &QTcpServer::newConnection, server, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                {
                    std::lock_guard lock(mutex);
                    ++opened;
                }
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { arrived(socket); });
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
                    pending.erase(socket);
                    // Deleted later, because the socket is still in the middle of its own signal
                    // here.
                    socket->deleteLater();
                });
            }
        });
        port = server->listen(QHostAddress::LocalHost) ? server->serverPort() : 0;
        return port != 0;
    });
    if (!listening)
        throw std::runtime_error("the scripted server could not listen on 127.0.0.1");
}

ScriptedServer::~ScriptedServer() {
    // The sockets are children of the server and go with it, and their last signals still erase
    // from `pending`, so the map is cleared afterwards.
    queue.sync([this] {
        // Its connections say they ended as it goes.
        delete server;
        pending.clear();
    });
}

QString ScriptedServer::base() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

int ScriptedServer::connections() const {
    std::lock_guard lock(mutex);
    return opened;
}

QStringList ScriptedServer::requests() const {
    std::lock_guard lock(mutex);
    return lines;
}

void ScriptedServer::sendUnasked(const QByteArray& bytes, ScriptedAnswer::End how) {
    queue.sync([&] {
        // Null before the first answer and again once that socket is deleted; nothing is sent
        // then.
        if (!last)
            return;
        last->write(bytes);
        last->flush();
        end(last, how);
    });
}

void ScriptedServer::arrived(QTcpSocket* socket) {
    QByteArray& bytes = pending[socket];
    bytes += socket->readAll();
    // One read may hold several requests, or part of one. Whole ones are answered in turn and the
    // rest waits for more bytes.
    for (qsizetype length = requestLength(bytes); length >= 0; length = requestLength(bytes)) {
        {
            std::lock_guard lock(mutex);
            lines.append(QString::fromLatin1(bytes.first(bytes.indexOf("\r\n"))));
        }
        bytes.remove(0, length);
        // With two answers, requests take the indexes 0, 1, 1, 1. The script must hold at least
        // one answer.
        const ScriptedAnswer& answer = script[std::min<qsizetype>(answered++, script.size() - 1)];
        last = socket;
        socket->write(answer.bytes);
        if (answer.end != ScriptedAnswer::End::open) {
            end(socket, answer.end);
            // Ending the connection can run the `disconnected` handler at once, which erases the
            // entry `bytes` refers to, so the loop must not look at it again.
            return;
        }
    }
}

void ScriptedServer::end(QTcpSocket* socket, ScriptedAnswer::End how) {
    switch (how) {
    case ScriptedAnswer::End::open:
        return;
    case ScriptedAnswer::End::close:
        socket->disconnectFromHost();
        return;
    case ScriptedAnswer::End::reset: {
        // Closing with a zero linger time sends a reset in place of the orderly end.
        socket->flush();
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        return;
    }
    }
}

} // namespace quillby::test
