#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace quillby {

// One running program per history: the first start holds the history's HistoryLock and listens on a local
// socket, whose path it leaves in that lock; a later start hands over to it through the socket and ends.
// Main thread.

// The socket of the history in `historyFolder`: per user (in the runtime folder) and per history, so that a
// demo or test home never meets the user's own program. Throws PlatformError when there is no runtime folder.
QString instanceSocketPath(const QString& historyFolder);

// Tells a running instance `message` ("reopen\n", or nothing at all); true when one was listening.
bool handOff(const QString& socketPath, const QByteArray& message);

// Listens for later starts. Each may send one line of at most 64 bytes within a second: "reopen" runs
// `reopen`; anything else, or nothing, is dropped.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    static constexpr int lineLimit = 64;
    static constexpr int peerMilliseconds = 1000;

    InstanceServer(QString socketPath, std::function<void()> reopen, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Takes over a socket left by a program that ended; false, after a line in the log, when it cannot.
    bool listen();

private:
    void accept();
    void read(QLocalSocket* peer);

    QString path;
    std::function<void()> reopen;
    QLocalServer* server;
};

} // namespace quillby
