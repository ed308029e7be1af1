#include "ScriptedServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <stdexcept>

namespace quillby::test {

namespace {

// The length of a whole request at the start of `bytes`, or -1 while it is incomplete.
qsizetype requestLength(const QByteArray& bytes) {
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    qint64 bodyLength = 0;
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
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++opened;
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { arrived(socket); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
                pending.erase(socket);
                socket->deleteLater();
            });
        }
    });
    if (!server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the scripted server could not listen on 127.0.0.1");
}

QString ScriptedServer::base() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort());
}

void ScriptedServer::arrived(QTcpSocket* socket) {
    QByteArray& bytes = pending[socket];
    bytes += socket->readAll();
    for (qsizetype length = requestLength(bytes); length >= 0; length = requestLength(bytes)) {
        bytes.remove(0, length);
        const ScriptedAnswer& answer = script[std::min<qsizetype>(answered++, script.size() - 1)];
        socket->write(answer.bytes);
        if (answer.close) {
            socket->disconnectFromHost();
            return;
        }
    }
}

} // namespace quillby::test
