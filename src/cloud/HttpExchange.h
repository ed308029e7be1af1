#pragma once

#include "HttpAnswerReading.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QTcpSocket;

namespace quillby {

// Where a request goes: https (the host name verified) or plain http.
struct HttpOrigin {
    bool secure = true;
    // As a socket connects to it: a name, or an IP literal without brackets.
    QString host;
    quint16 port = 443;
    // The Host field: the host as the address gives it, IPv6 in brackets, and the port when given.
    QByteArray hostField;
    // Certificate authorities to trust; empty: the system's.
    QList<QSslCertificate> trusted;

    // Tells apart connections that may carry each other's requests.
    QByteArray key() const;
};

struct HttpRequest {
    QByteArray method;
    // The encoded path.
    QByteArray target;
    // Besides Host and Content-Length; values must hold no CR, LF or NUL, or nothing is sent.
    QList<std::pair<QByteArray, QByteArray>> fields;
    std::optional<QByteArray> body;
};

struct HttpLimits {
    // Longest silence either way, and longest time for the whole exchange.
    std::chrono::milliseconds idle{30'000};
    std::chrono::milliseconds deadline{30'000};
    // Longest body held.
    qint64 cap = 0;
};

struct HttpAnswer {
    // Failed: no usable answer (no connection, a TLS failure, a time-out, broken framing, a cut answer).
    enum class Ending { complete, capped, failed };
    Ending ending = Ending::failed;
    // The final status; 0 when none arrived.
    int status = 0;
    // Empty when capped.
    QByteArray body;
};

// Sends one HTTP/1.1 request and reads its answer, on an idle connection of the calling thread to the
// origin if it has one, else on a new one; the connection is kept for later only after a whole answer
// that lets it be. Runs on the calling thread, whose event loop must run while it is awaited.
QCoro::Task<HttpAnswer> exchangeHttp(HttpOrigin origin, HttpRequest request, HttpLimits limits);

// One exchange as a state machine driven by its socket's signals and its two timers; finished() once,
// then it does nothing more. Lives on one thread, unlocked.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(HttpOrigin origin, HttpRequest request, HttpLimits limits);

    void start();
    bool done() const { return answer.has_value(); }
    HttpAnswer takeAnswer() { return std::move(*answer); }

Q_SIGNALS:
    void finished();

private:
    void open();
    void use(QTcpSocket* given);
    void sendRequest();
    void sendMore();
    void readIn();
    void ended();
    void finish(HttpAnswer::Ending ending);
    bool active() const { return !answer && socket; }
    qint64 unsent() const;

    const HttpOrigin origin;
    const HttpRequest request;
    const HttpLimits limits;
    QByteArray head;
    // Owned by this object while in use.
    QTcpSocket* socket = nullptr;
    bool reused = false;
    bool retried = false;
    bool headSent = false;
    qint64 bodySent = 0;
    HttpAnswerReader reader;
    QTimer idle;
    QTimer deadline;
    std::optional<HttpAnswer> answer;
};

} // namespace quillby
