#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

class QTcpSocket;

namespace quillby {

// The idle connections of the calling thread, kept for the thread's life (the main thread's until the
// application object goes), a few per origin, and dropped when their service closes them. Used only on
// the thread it belongs to, so nothing is locked.
class HttpConnections : public QObject {
public:
    // The most idle connections kept to one origin.
    static constexpr int perOrigin = 4;

    // The calling thread's.
    static HttpConnections& here();

    // An idle connection to the origin that is still open, owned by the caller from now on; null if none.
    QTcpSocket* take(const QByteArray& origin);
    // Keeps a connection that has carried a whole exchange for the next request to the origin.
    void give(const QByteArray& origin, QTcpSocket* socket);

private:
    struct Kept {
        QByteArray origin;
        QTcpSocket* socket;
    };

    void drop(QTcpSocket* socket);

    // Oldest first; the sockets are children of this object while they wait.
    QList<Kept> idle;
};

} // namespace quillby
