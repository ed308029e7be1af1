#include "HttpExchange.h"

#include "HttpConnections.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace quillby {

namespace {

// The most of an answer that waits unread in the socket, and the pieces the body is written in: the
// upload is handed to the socket as it drains, never copied into it whole.
constexpr qint64 readPiece = 1024 * 1024;
constexpr qint64 writePiece = 64 * 1024;
constexpr qint64 writeAhead = 256 * 1024;

bool fitsHead(QByteArrayView text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// The request line and header block, or none when a part of it would break the framing.
std::optional<QByteArray> headOf(const HttpRequest& request, const QByteArray& hostField) {
    bool fits = fitsHead(request.method) && fitsHead(request.target) && fitsHead(hostField) &&
                !request.method.contains(' ') && !request.target.contains(' ');
    QByteArray head = request.method + ' ' + request.target + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
    for (const auto& [name, value] : request.fields) {
        fits = fits && fitsHead(name) && fitsHead(value) && !name.contains(':');
        head += name + ": " + value + "\r\n";
    }
    // A request of another method than GET says its length even without a body, or the server waits for one.
    if (request.body || request.method != "GET")
        head += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    head += "\r\n";
    if (!fits)
        return std::nullopt;
    return head;
}

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QByteArray HttpOrigin::key() const {
    QByteArray key = (secure ? "https://" : "http://") + host.toUtf8() + ':' + QByteArray::number(port);
    for (const QSslCertificate& certificate : trusted)
        key += '|' + certificate.digest(QCryptographicHash::Sha256).toHex();
    return key;
}

QCoro::Task<HttpAnswer> exchangeHttp(HttpOrigin origin, HttpRequest request, HttpLimits limits) {
    const std::unique_ptr<HttpExchange, LaterDeleter> exchange(
        new HttpExchange(std::move(origin), std::move(request), limits));
    exchange->start();
    if (!exchange->done())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    co_return exchange->takeAnswer();
}

HttpExchange::HttpExchange(HttpOrigin origin, HttpRequest request, HttpLimits limits)
    : origin(std::move(origin)), request(std::move(request)), limits(limits), reader(limits.cap) {
    idle.setSingleShot(true);
    deadline.setSingleShot(true);
    connect(&idle, &QTimer::timeout, this, [this] { finish(HttpAnswer::Ending::failed); });
    connect(&deadline, &QTimer::timeout, this, [this] { finish(HttpAnswer::Ending::failed); });
}

void HttpExchange::start() {
    std::optional<QByteArray> made = headOf(request, origin.hostField);
    if (!made) {
        answer = HttpAnswer{};
        return;
    }
    head = std::move(*made);
    // The idle time-out restarts with every byte either way; the deadline does not.
    deadline.start(limits.deadline);
    idle.start(limits.idle);
    if (QTcpSocket* kept = HttpConnections::here().take(origin.key())) {
        reused = true;
        use(kept);
        sendRequest();
    } else {
        open();
    }
}

void HttpExchange::open() {
    if (origin.secure) {
        auto* tls = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!origin.trusted.isEmpty())
            configuration.setCaCertificates(origin.trusted);
        tls->setSslConfiguration(configuration);
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        use(tls);
        // The certificate must be valid for the host name.
        tls->connectToHostEncrypted(origin.host, origin.port);
    } else {
        auto* plain = new QTcpSocket(this);
        connect(plain, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
        use(plain);
        plain->connectToHost(origin.host, origin.port);
    }
}

void HttpExchange::use(QTcpSocket* given) {
    socket = given;
    socket->setParent(this);
    socket->setReadBufferSize(readPiece);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::readIn);
    connect(socket, &QIODevice::bytesWritten, this, &HttpExchange::sendMore);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::ended);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::ended);
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &HttpExchange::sendMore);
}

void HttpExchange::sendRequest() {
    if (!active())
        return;
    socket->write(head);
    headSent = true;
    sendMore();
}

void HttpExchange::sendMore() {
    if (!active())
        return;
    idle.start();
    // The handshake's bytes count for the idle time-out, but the body waits for the head.
    if (!headSent || !request.body)
        return;
    const QByteArray& body = *request.body;
    while (bodySent < body.size() && unsent() < writeAhead) {
        const qint64 piece = std::min(writePiece, body.size() - bodySent);
        socket->write(body.constData() + bodySent, piece);
        bodySent += piece;
    }
}

qint64 HttpExchange::unsent() const {
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void HttpExchange::readIn() {
    if (!active())
        return;
    idle.start();
    while (socket->bytesAvailable() > 0 && reader.state() == HttpAnswerReader::State::reading)
        reader.take(socket->read(readPiece));
    switch (reader.state()) {
    case HttpAnswerReader::State::reading:
        return;
    case HttpAnswerReader::State::complete:
        finish(HttpAnswer::Ending::complete);
        return;
    case HttpAnswerReader::State::capped:
        finish(HttpAnswer::Ending::capped);
        return;
    case HttpAnswerReader::State::broken:
        finish(HttpAnswer::Ending::failed);
        return;
    }
}

void HttpExchange::ended() {
    readIn();
    if (!active())
        return;
    // A kept connection its service closed meanwhile: the request is sent once more on a new one.
    if (reused && !retried && !reader.started()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
        reused = false;
        retried = true;
        headSent = false;
        bodySent = 0;
        open();
        return;
    }
    finish(reader.closed() == HttpAnswerReader::State::complete ? HttpAnswer::Ending::complete
                                                                : HttpAnswer::Ending::failed);
}

void HttpExchange::finish(HttpAnswer::Ending ending) {
    if (answer)
        return;
    idle.stop();
    deadline.stop();
    HttpAnswer result;
    result.ending = ending;
    result.status = ending == HttpAnswer::Ending::failed ? 0 : reader.status();
    if (ending == HttpAnswer::Ending::complete)
        result.body = reader.takeBody();
    if (socket) {
        socket->disconnect(this);
        const bool whole = !request.body || bodySent == request.body->size();
        if (ending == HttpAnswer::Ending::complete && reader.reusable() && whole &&
            socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0 &&
            unsent() == 0) {
            HttpConnections::here().give(origin.key(), socket);
        } else {
            socket->abort();
            socket->deleteLater();
        }
        socket = nullptr;
    }
    answer = std::move(result);
    // The awaiting coroutine may go on within this call; nothing here is touched after it.
    Q_EMIT finished();
}

} // namespace quillby
