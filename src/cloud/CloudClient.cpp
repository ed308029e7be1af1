#include "CloudClient.h"

#include "CloudWire.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace quillby {

namespace {

const QByteArray jsonType = QByteArrayLiteral("application/json");
const QByteArray bytesType = QByteArrayLiteral("application/octet-stream");

// The most of an answer that waits unread inside Qt.
constexpr qint64 readPiece = 1024 * 1024;

// Errors that Qt derives from the HTTP status alone; every other error of a reply that carries a status (a
// connection closed after the status line, a cut body, a TLS failure) means that no usable answer arrived.
bool fromStatus(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Moves what waits unread into `body`, but never more than one byte past `cap`; true, with `body` emptied,
// when the answer is longer than `cap`.
bool takeIn(QNetworkReply& reply, QByteArray& body, qint64 cap) {
    body += reply.read(std::min(reply.bytesAvailable(), cap + 1 - body.size()));
    if (body.size() <= cap)
        return false;
    body = QByteArray();
    return true;
}

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QThreadStorage<QNetworkAccessManager*>& managers() {
    static QThreadStorage<QNetworkAccessManager*> kept;
    return kept;
}

const QString signInWord = QStringLiteral("sign-in");
const QString notesWord = QStringLiteral("notes");
const QString changesWord = QStringLiteral("changes");

} // namespace

QNetworkAccessManager& CloudClient::threadManager() {
    QThreadStorage<QNetworkAccessManager*>& kept = managers();
    if (!kept.hasLocalData()) {
        kept.setLocalData(new QNetworkAccessManager);
        // Other threads' managers go when their thread ends; the main thread's must go while the
        // application object still stands, since closing its connections needs it.
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { managers().setLocalData(nullptr); });
    }
    return *kept.localData();
}

QUrl CloudClient::address(const QList<Segment>& path) const {
    if (!setup.base.isValid() || !allowedAddress(setup.base))
        throw CloudRefusal::said(insecureText);
    QByteArray encoded =
        setup.base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    for (const Segment& segment : path) {
        // QUrl turns "%2E" back into ".", so dot segments are refused rather than encoded.
        if (segment.id && !isSendableID(segment.text))
            throw CloudRefusal::said(badIDText);
        encoded += '/' + QUrl::toPercentEncoding(segment.text);
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QCoro::Task<QByteArray> CloudClient::exchange(Exchange exchange) const {
    // Only a token that signing in would take goes into a header; any other cannot be used.
    if (exchange.token && !isSendableToken(*exchange.token))
        throw CloudRefusal::signInAgain();
    QNetworkRequest request(address(exchange.path));
    // A 3xx is an answer of its own: following it could carry the token to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const auto idle = exchange.upload ? setup.uploadIdleTimeout : setup.idleTimeout;
    request.setTransferTimeout(int(idle.count()));
    // Answers come plain: Qt's own decompression took half a second over a listing of 2,000 notes that
    // arrives plain in 20 ms, and the send pass lists every note the cloud holds on each cycle.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!setup.trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(setup.trusted);
        request.setSslConfiguration(tls);
    }
    if (exchange.body)
        request.setRawHeader("Content-Type", exchange.contentType);
    if (exchange.token)
        request.setRawHeader("Authorization", "Bearer " + exchange.token->toUtf8());

    QNetworkAccessManager& manager = threadManager();
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        // A POST without a body still says "Content-Length: 0", or the server waits for one.
        exchange.body || exchange.method != QByteArrayView("GET")
            ? manager.sendCustomRequest(request, exchange.method, exchange.body.value_or(QByteArray()))
            : manager.sendCustomRequest(request, exchange.method));
    QNetworkReply* raw = reply.get();
    // Qt stops reading from the connection while this much waits unread, so the answer is taken in here as
    // it arrives and never held twice.
    raw->setReadBufferSize(readPiece);
    const qint64 cap = setup.answerCap;
    QByteArray body;
    // Room for the longest answer is set aside at once, since growing by steps copies what came so far and
    // holds it twice for a moment; pages never written to take no memory.
    body.reserve(cap + 1);
    bool capped = false;
    // Each handler changes what it must before it aborts: the abort finishes the reply, and the exchange
    // may then end within the call.
    const auto take = QObject::connect(raw, &QIODevice::readyRead, raw, [raw, cap, &body, &capped] {
        if (!capped && takeIn(*raw, body, cap)) {
            capped = true;
            raw->abort();
        }
    });
    // The idle time-out restarts with every byte; this one does not.
    auto* deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [raw] { raw->abort(); });
    deadline->start(exchange.upload ? setup.uploadDeadline : setup.deadline);
    co_await raw;
    QObject::disconnect(take);
    deadline->stop();
    // An aborted reply is closed and has nothing more to give.
    if (!capped && raw->isOpen())
        capped = takeIn(*raw, body, cap);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (!capped && !fromStatus(raw->error())))
        throw CloudRefusal::unreachable();
    // An answer over the cap counts as one that is not JSON.
    const int code = status.toInt();
    if (code == 401 && exchange.token)
        throw CloudRefusal::signInAgain();
    if (code == 413)
        throw CloudRefusal::full();
    if (code >= 500)
        throw CloudRefusal::unreachable();
    if (code >= 200 && code <= 299) {
        if (capped && exchange.answer)
            throw CloudRefusal::unreadable();
        co_return body;
    }
    throw CloudRefusal::said(refusalMessage(body), code);
}

QCoro::Task<QByteArray> CloudClient::postFields(Exchange request, QJsonObject fields) const {
    request.method = "POST";
    request.body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    request.contentType = jsonType;
    co_return co_await exchange(std::move(request));
}

CloudClient::Exchange CloudClient::tokenRequest(const char* method, QList<Segment> path,
                                                const QString& token) {
    Exchange request;
    request.method = method;
    request.path = std::move(path);
    request.token = token;
    return request;
}

CloudClient::Exchange CloudClient::jsonRequest(const char* method, QList<Segment> path, QByteArray body,
                                               const QString& token) {
    Exchange request = tokenRequest(method, std::move(path), token);
    request.body = std::move(body);
    request.contentType = jsonType;
    return request;
}

QCoro::Task<> CloudClient::sendCode(QString email) {
    Exchange request;
    request.path = {{signInWord}, {QString::fromLatin1("code")}};
    QJsonObject fields;
    fields.insert(QString::fromLatin1("email"), email);
    co_await postFields(std::move(request), std::move(fields));
}

QCoro::Task<CloudPass> CloudClient::signIn(QString email, QString code, QString device) {
    Exchange request;
    request.path = {{signInWord}, {QString::fromLatin1("verify")}};
    request.answer = true;
    QJsonObject fields;
    fields.insert(QString::fromLatin1("email"), email);
    fields.insert(QString::fromLatin1("code"), code);
    fields.insert(QString::fromLatin1("device"), device);
    co_return decodePass(co_await postFields(std::move(request), std::move(fields)));
}

QCoro::Task<CloudHolding> CloudClient::fetchNotes(QString token) {
    Exchange request = tokenRequest("GET", {{notesWord}}, token);
    request.answer = true;
    co_return decodeHolding(co_await exchange(std::move(request)));
}

QCoro::Task<> CloudClient::putNote(CloudNote note, QString noteID, QString token) {
    Exchange request = jsonRequest("PUT", {{notesWord}, {noteID, true}}, encodeNote(note), token);
    co_await exchange(std::move(request));
}

QCoro::Task<> CloudClient::putFile(QByteArray bytes, QString fileID, QString noteID, QString token) {
    Exchange request = tokenRequest(
        "PUT", {{notesWord}, {noteID, true}, {QString::fromLatin1("files")}, {fileID, true}}, token);
    request.body = std::move(bytes);
    request.contentType = bytesType;
    request.upload = true;
    co_await exchange(std::move(request));
}

QCoro::Task<> CloudClient::deleteNote(QString noteID, QString token) {
    Exchange request = tokenRequest("DELETE", {{notesWord}, {noteID, true}}, token);
    co_await exchange(std::move(request));
}

QCoro::Task<QList<CloudChange>> CloudClient::fetchChanges(QString token) {
    Exchange request = tokenRequest("GET", {{changesWord}}, token);
    request.answer = true;
    co_return decodeChanges(co_await exchange(std::move(request)));
}

QCoro::Task<> CloudClient::putTagLists(CloudChoice choice, QString token) {
    Exchange request = jsonRequest("PUT", {{QString::fromLatin1("tag-lists")}}, choice.json(), token);
    co_await exchange(std::move(request));
}

QCoro::Task<> CloudClient::markDone(qint64 changeID, QString token) {
    Exchange request = tokenRequest(
        "POST", {{changesWord}, {QString::number(changeID)}, {QString::fromLatin1("done")}}, token);
    co_await exchange(std::move(request));
}

QCoro::Task<std::optional<CloudSubscription>> CloudClient::fetchSubscription(QString token) {
    Exchange request = tokenRequest("GET", {{QString::fromLatin1("me")}}, token);
    request.answer = true;
    co_return decodeSubscriptionAnswer(co_await exchange(std::move(request)));
}

QCoro::Task<QUrl> CloudClient::subscribe(CloudPlan plan, QString token) {
    QJsonObject fields;
    fields.insert(QString::fromLatin1("plan"), planText(plan));
    Exchange request = jsonRequest("POST", {{QString::fromLatin1("subscribe")}},
                                   QJsonDocument(fields).toJson(QJsonDocument::Compact), token);
    request.answer = true;
    co_return decodePageAddress(co_await exchange(std::move(request)));
}

QCoro::Task<QUrl> CloudClient::manageSubscription(QString token) {
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("manage-subscription")}}, token);
    request.answer = true;
    co_return decodePageAddress(co_await exchange(std::move(request)));
}

QCoro::Task<> CloudClient::deleteCloudCopy(QString token) {
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("delete-cloud-copy")}}, token);
    co_await exchange(std::move(request));
}

QCoro::Task<> CloudClient::deleteAccount(QString token) {
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("delete-account")}}, token);
    co_await exchange(std::move(request));
}

} // namespace quillby
