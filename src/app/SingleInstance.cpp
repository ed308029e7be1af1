/*
 * Lets a second start find the first and pass it a message. instanceSocketPath gives each history
 * folder its own path; handOff tries that path as a client, and listen claims it when no one
 * answers. Each connection goes from accept to read, which waits until a full line, too many bytes
 * or the timer ends it.
 */
#include "app/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/RuntimeFolder.h"
#include "platform/SystemLog.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace quillby {

namespace {
constexpr int connectMilliseconds = 1000;
}

QString instanceSocketPath(const QString& historyFolder) {
    // The folder is hashed as spelled, so callers must spell it the same way each time. Twelve hex
    // digits keep the path short, as systems limit a socket path to about a hundred bytes.
    const QByteArray digest = QCryptographicHash::hash(historyFolder.toUtf8(), QCryptographicHash::Sha256);
    return joinPath(runtimeFolder(), bundleIdentifier + u'-' + QString::fromLatin1(digest.toHex().left(12)));
}

bool handOff(const QString& socketPath, const QByteArray& message) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectMilliseconds))
        return false;
    if (!message.isEmpty()) {
        socket.write(message);
        socket.waitForBytesWritten(connectMilliseconds);
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectMilliseconds);
    return true;
}

InstanceServer::InstanceServer(QString socketPath, std::function<void()> reopen, QObject* parent)
    : QObject(parent), path(std::move(socketPath)), reopen(std::move(reopen)),
      server(new QLocalServer(this)) {
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen() {
    // Only called after no one answered on the socket, so a file there is left from a program that ended.
    QLocalServer::removeServer(path);
    if (server->listen(path))
        return true;
    logCouldNot(QStringLiteral("listen for its next start: ") + server->errorString());
    return false;
}

void InstanceServer::accept() {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
        QTimer::singleShot(peerMilliseconds, peer, [peer] { peer->abort(); });
        // Bytes may have come before readyRead was connected, so the first look is made by hand.
        read(peer);
    }
}

void InstanceServer::read(QLocalSocket* peer) {
    // The line so far stays in the socket's buffer until its end arrives.
    const qint64 waiting = peer->bytesAvailable();
    // One byte over the limit leaves room for the newline after a full 64-byte line.
    const QByteArray seen = peer->peek(lineLimit + 1);
    const qsizetype end = seen.indexOf('\n');
    if (end < 0) {
        if (waiting > lineLimit)
            peer->abort();
        return;
    }
    const QByteArray line = seen.left(end);
    // Closed before reopen runs, so later bytes from this peer cannot run it again. Deletion is
    // only scheduled, so peer outlives this call.
    peer->abort();
    if (line == "reopen")
        reopen();
}

} // namespace quillby
