#include "HttpConnections.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <QThreadStorage>
#include <algorithm>

namespace quillby {

namespace {

QThreadStorage<HttpConnections*>& kept() {
    static QThreadStorage<HttpConnections*> connections;
    return connections;
}

} // namespace

HttpConnections& HttpConnections::here() {
    QThreadStorage<HttpConnections*>& all = kept();
    if (!all.hasLocalData()) {
        all.setLocalData(new HttpConnections);
        // Other threads' connections go when their thread ends; the main thread's must go while the
        // application object still stands, since closing sockets needs it.
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { kept().setLocalData(nullptr); });
    }
    return *all.localData();
}

QTcpSocket* HttpConnections::take(const QByteArray& origin) {
    // The newest first: it is the least likely to have been closed by its service meanwhile.
    for (qsizetype i = idle.size() - 1; i >= 0; --i) {
        if (idle[i].origin != origin)
            continue;
        QTcpSocket* socket = idle.takeAt(i).socket;
        socket->disconnect(this);
        socket->setParent(nullptr);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}

void HttpConnections::give(const QByteArray& origin, QTcpSocket* socket) {
    socket->setParent(this);
    // Anything from the service while the connection waits, its end included, makes it unusable.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QIODevice::readyRead, this, [this, socket] { drop(socket); });
    idle.append({origin, socket});
    const auto same = [&origin](const Kept& kept) { return kept.origin == origin; };
    if (std::count_if(idle.begin(), idle.end(), same) > perOrigin)
        drop(std::find_if(idle.begin(), idle.end(), same)->socket);
}

void HttpConnections::drop(QTcpSocket* socket) {
    const auto found =
        std::find_if(idle.begin(), idle.end(), [socket](const Kept& kept) { return kept.socket == socket; });
    if (found == idle.end())
        return;
    idle.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace quillby
