/*
 * Turns each call to the cloud service into one HTTP request and its answer into a value or a
 * thrown CloudRefusal. The public methods only describe a request, through tokenRequest,
 * jsonRequest or postFields, and hand it to exchange, the single place that builds the address and
 * headers, sends, and judges the status. A method that needs the answer sets its answer flag and
 * decodes the returned bytes; the others drop them. Being coroutines, they take their arguments by
 * value, and a refusal reaches the caller at its co_await.
 */
#include "CloudClient.h"

#include "CloudWire.h"
#include "CurlTransport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillby {

namespace {

const QByteArray jsonType = QByteArrayLiteral("application/json");
const QByteArray bytesType = QByteArrayLiteral("application/octet-stream");

const QString signInWord = QStringLiteral("sign-in");
const QString notesWord = QStringLiteral("notes");
const QString changesWord = QStringLiteral("changes");

// PEM blocks can simply be joined, so several certificates become one bundle; an empty list gives
// empty bytes.
QByteArray pemOf(const QList<QSslCertificate>& certificates) {
    QByteArray pem;
    for (const QSslCertificate& certificate : certificates)
        pem += certificate.toPem();
    return pem;
}

} // namespace

// The certificates are read from setup and not from given, which has been moved from by then. They
// are converted once here and reused for each request.
CloudClient::CloudClient(CloudSetup given)
    : setup(std::move(given)), trustedPEM(pemOf(setup.trusted)),
      transport(std::make_shared<CurlTransport>()) {}

QUrl CloudClient::address(const QList<Segment>& path) const {
    // Checked at each request before anything is sent, so no token or note goes to a base address
    // that is not allowed.
    if (!setup.base.isValid() || !allowedAddress(setup.base))
        throw CloudRefusal::said(insecureText);
    // The trailing slash is stripped because each segment brings its own: a base path of "/api/"
    // with "sign-in" and "code" gives "/api/sign-in/code" and no double slash.
    QByteArray encoded =
        setup.base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    for (const Segment& segment : path) {
        // QUrl turns "%2E" back into ".", so dot segments are refused rather than encoded.
        if (segment.id && !isSendableID(segment.text))
            throw CloudRefusal::said(badIDText);
        // Encoding also covers the slash, so "a/b" becomes "a%2Fb" and remains one segment.
        encoded += '/' + QUrl::toPercentEncoding(segment.text);
    }
    // The text is already encoded, so it is taken as it stands and not encoded a second time.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// The one way out to the network. It returns the body of a 2xx answer and throws for everything
// else, in the order of the checks below.
QCoro::Task<QByteArray> CloudClient::exchange(Exchange exchange) const {
    // Only a token that signing in would take goes into a header; any other cannot be used.
    if (exchange.token && !isSendableToken(*exchange.token))
        throw CloudRefusal::signInAgain();
    // Throws for a bad base or id before the request is filled in.
    const QUrl url = address(exchange.path);
    CurlRequest request;
    request.method = exchange.method;
    request.url = url.toEncoded();
    // Answers come plain: decompressing took half a second over a listing of 2,000 notes that arrives
    // plain in 20 ms, and the send pass lists every note the cloud holds on each cycle.
    request.headers.append("Accept-Encoding: identity");
    if (exchange.token)
        request.headers.append("Authorization: Bearer " + exchange.token->toUtf8());
    // A request without a body, such as a GET or a bare POST, carries no content type.
    if (exchange.body)
        request.headers.append("Content-Type: " + exchange.contentType);
    request.body = std::move(exchange.body);
    // File uploads have limits of their own, both for a connection gone quiet and for the whole
    // request.
    request.idle = exchange.upload ? setup.uploadIdleTimeout : setup.idleTimeout;
    request.deadline = exchange.upload ? setup.uploadDeadline : setup.deadline;
    request.cap = setup.answerCap;
    request.once = exchange.once;
    request.trusted = trustedPEM;
    CurlAnswer answer = co_await transport->send(std::move(request));
    // Comes before any look at the status, as a failed transfer has no answer to judge.
    if (answer.ending == CurlAnswer::Ending::failed)
        throw CloudRefusal::unreachable();
    // An answer over the cap counts as one that is not JSON. A 3xx is an answer of its own: following it
    // could carry the token to another host.
    const bool capped = answer.ending == CurlAnswer::Ending::capped;
    const int code = answer.status;
    // Only a refused token asks for a new sign-in. A 401 to a request without one, such as a wrong
    // code at sign-in, goes on to the last line and shows the service's own message.
    if (code == 401 && exchange.token)
        throw CloudRefusal::signInAgain();
    if (code == 413)
        throw CloudRefusal::full();
    // A fault on the service's side is reported like an unreachable one, so callers handle both in
    // one way.
    if (code >= 500)
        throw CloudRefusal::unreachable();
    if (code >= 200 && code <= 299) {
        // A cut body matters only to calls that decode it: a capped 200 fails fetchNotes, while
        // for putNote it still means the note was taken.
        if (capped && exchange.answer)
            throw CloudRefusal::unreadable();
        co_return std::move(answer.body);
    }
    // What is left, such as a 302 or a 404, carries its status along with the message.
    throw CloudRefusal::said(refusalMessage(answer.body), code);
}

// For the requests made before there is a token. It overwrites the method, body and content type;
// the path and flags set by the caller remain.
QCoro::Task<QByteArray> CloudClient::postFields(Exchange request, QJsonObject fields) const {
    request.method = "POST";
    request.body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    request.contentType = jsonType;
    co_return co_await exchange(std::move(request));
}

// Puts in only what each signed-in call needs; the body, content type and flags are left for the
// caller to add.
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
    request.once = true;
    QJsonObject fields;
    fields.insert(QString::fromLatin1("email"), email);
    co_await postFields(std::move(request), std::move(fields));
}

// The only call here that yields a pass, and it sends none itself. Decoding runs after exchange
// has accepted the status, so decodePass sees only bodies of 2xx answers.
QCoro::Task<CloudPass> CloudClient::signIn(QString email, QString code, QString device) {
    Exchange request;
    request.path = {{signInWord}, {QString::fromLatin1("verify")}};
    request.answer = true;
    request.once = true;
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
    // The true marks the segment as an id, which address checks with isSendableID; the fixed words
    // need no such check.
    Exchange request = jsonRequest("PUT", {{notesWord}, {noteID, true}}, encodeNote(note), token);
    co_await exchange(std::move(request));
}

QCoro::Task<> CloudClient::putFile(QByteArray bytes, QString fileID, QString noteID, QString token) {
    // Both ids are checked before any of the bytes are sent.
    Exchange request = tokenRequest(
        "PUT", {{notesWord}, {noteID, true}, {QString::fromLatin1("files")}, {fileID, true}}, token);
    request.body = std::move(bytes);
    request.contentType = bytesType;
    // Selects the upload timeouts in exchange in place of the usual ones.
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
    // The id is a number turned into text, so it holds nothing that could alter the path and is
    // not marked as an id.
    Exchange request = tokenRequest(
        "POST", {{changesWord}, {QString::number(changeID)}, {QString::fromLatin1("done")}}, token);
    co_await exchange(std::move(request));
}

// An empty result is an answer of its own, apart from a failure, which throws.
QCoro::Task<std::optional<CloudSubscription>> CloudClient::fetchSubscription(QString token) {
    Exchange request = tokenRequest("GET", {{QString::fromLatin1("me")}}, token);
    request.answer = true;
    co_return decodeSubscriptionAnswer(co_await exchange(std::move(request)));
}

// Returns the address of a page and opens nothing; that is left to the caller.
QCoro::Task<QUrl> CloudClient::subscribe(CloudPlan plan, QString token) {
    QJsonObject fields;
    fields.insert(QString::fromLatin1("plan"), planText(plan));
    Exchange request = jsonRequest("POST", {{QString::fromLatin1("subscribe")}},
                                   QJsonDocument(fields).toJson(QJsonDocument::Compact), token);
    request.answer = true;
    request.once = true;
    co_return decodePageAddress(co_await exchange(std::move(request)));
}

QCoro::Task<QUrl> CloudClient::manageSubscription(QString token) {
    // A POST with no body: the path and the token say all there is to say. The two deletions below
    // are sent the same way.
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("manage-subscription")}}, token);
    request.answer = true;
    request.once = true;
    co_return decodePageAddress(co_await exchange(std::move(request)));
}

QCoro::Task<> CloudClient::deleteCloudCopy(QString token) {
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("delete-cloud-copy")}}, token);
    co_await exchange(std::move(request));
}

// Finishes without a value once the service answers 2xx; the local pass is not touched here.
QCoro::Task<> CloudClient::deleteAccount(QString token) {
    Exchange request = tokenRequest("POST", {{QString::fromLatin1("delete-account")}}, token);
    co_await exchange(std::move(request));
}

} // namespace quillby
