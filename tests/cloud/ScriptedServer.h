#pragma once

#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace quillby::test {

// One answer of a script: bytes sent as they stand, then the connection kept open, closed, or reset. No
// bytes and closed or reset: the connection ends without an answer.
struct ScriptedAnswer {
    enum class End { open, close, reset };
    QByteArray bytes;
    End end = End::open;
};

// A service on 127.0.0.1 that answers the requests, in the order they arrive over all connections, with
// the answers of a script, the last one for every request after it: framings no HTTP library sends. Runs
// on a thread of its own, so it goes on answering while the client's thread is busy. Thread-safe: the
// counts are guarded by `mutex`; the sockets belong to the server's thread.
class ScriptedServer {
public:
    explicit ScriptedServer(QList<ScriptedAnswer> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    QString base() const;
    // Connections the client opened so far.
    int connections() const;
    // The request line of each request so far ("GET /notes HTTP/1.1").
    QStringList requests() const;
    // Sends bytes that no request asked for on the connection of the last answer, then ends it as told;
    // returns once the bytes are handed to the system.
    void sendUnasked(const QByteArray& bytes, ScriptedAnswer::End end);

private:
    void arrived(QTcpSocket* socket);
    static void end(QTcpSocket* socket, ScriptedAnswer::End how);

    const QList<ScriptedAnswer> script;
    SerialQueue queue{QStringLiteral("scripted server")};

    mutable std::mutex mutex;
    int opened = 0;
    QStringList lines;

    // The server thread's own.
    int answered = 0;
    // What came on each connection and is not yet a whole request.
    std::map<QTcpSocket*, QByteArray> pending;
    QPointer<QTcpSocket> last;
    QTcpServer* server = nullptr;
    quint16 port = 0;
};

} // namespace quillby::test
