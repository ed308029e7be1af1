#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <map>

class QTcpSocket;

namespace quillby::test {

// One answer of a script: bytes sent as they stand, then the connection kept open or closed. No bytes and
// closed: the connection ends without an answer.
struct ScriptedAnswer {
    QByteArray bytes;
    bool close = false;
};

// A service on 127.0.0.1 that answers the requests, in the order they arrive over all connections, with
// the answers of a script, the last one for every request after it: framings no HTTP library sends. Runs
// on the thread that made it, in that thread's event loop, so the client must run there too.
class ScriptedServer {
public:
    explicit ScriptedServer(QList<ScriptedAnswer> script);
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    QString base() const;
    // Connections the client opened so far.
    int connections() const { return opened; }

private:
    void arrived(QTcpSocket* socket);

    const QList<ScriptedAnswer> script;
    int opened = 0;
    int answered = 0;
    // What came on each connection and is not yet a whole request. Outlives the server, whose connections
    // say they ended as it goes.
    std::map<QTcpSocket*, QByteArray> pending;
    QTcpServer server;
};

} // namespace quillby::test
