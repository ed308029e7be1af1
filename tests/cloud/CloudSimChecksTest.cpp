/*
 * Checks that the simulated cloud service is strict about its protocol, so that client requests it
 * accepts in other tests are known to be well formed. Requests are written to a plain socket by
 * rawRequest, which returns the status and the detail text of the answer. A table of requests,
 * each wrong in some way, must be refused without changing what is stored, and correct ones sent
 * the same way must then succeed. A last test covers a port already in use.
 */
#include "CloudTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

// Status stays 0 and detail stays empty when no readable answer comes back.
struct RawAnswer {
    int status = 0;
    QString detail;
};

// One request written by hand, byte for byte, so that nothing between the test and the service tidies it.
RawAnswer rawRequest(int port, const QByteArray& method, const QByteArray& target,
                     const QList<QByteArray>& headers, const QByteArray& body) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    EXPECT_TRUE(socket.waitForConnected(30000));
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const QByteArray& header : headers)
        request += header + "\r\n";
    // An empty PUT or POST still states a length of 0, while GET and DELETE state one only when a
    // row gives them a body.
    if (!body.isEmpty() || method == "PUT" || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray answer;
    // The request asks for the connection to be closed, so the service hanging up is what ends
    // this loop. The read after it picks up bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    answer += socket.readAll();
    RawAnswer read;
    // An answer begins like "HTTP/1.1 400": the first nine characters are the version and a space,
    // and the next three are the status.
    read.status = answer.mid(9, 3).toInt();
    // The body starts four characters further on, after the blank line. A body that is not a JSON
    // object gives an empty detail.
    const qsizetype start = answer.indexOf("\r\n\r\n");
    if (start >= 0)
        read.detail = QJsonDocument::fromJson(answer.mid(start + 4)).object().value("detail").toString();
    return read;
}

TEST(CloudSimChecks, EveryRequestOutsideTheProtocolIsA400WithADetail) {
    sim::CloudSim service;
    const QByteArray bearer = "Authorization: Bearer " + service.signedIn(testEmail).toUtf8();
    const QByteArray json = "Content-Type: application/json";
    const QByteArray bytes = "Content-Type: application/octet-stream";
    // A valid note, sent unchanged at the end of the test, so a refused variant can be blamed on
    // the part that was altered.
    const QByteArray note =
        R"({"mark":"m","title":"T","text":"x","tags":["work"],"archived":false,"files":[{"id":"F1","name":"a"}]})";
    // Changes one key of the valid note: an undefined value removes the key, any other value
    // replaces or adds it. Null is therefore a value that gets sent, not a removal.
    const auto noteWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(note).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    struct Row {
        const char* what;
        QByteArray method;
        QByteArray target;
        QList<QByteArray> headers;
        QByteArray body;
    };
    // Targets are sent exactly as written. %2E%2E decodes to two dots, and F%001 to an F, a NUL
    // and the digit 1, because an escape takes just two digits. Where no body is expected, a
    // content type alone is enough for a refusal, as in the last row.
    const Row rows[] = {
        {"an address outside the protocol", "GET", "/nothing", {bearer}, ""},
        {"a method the address does not take", "POST", "/notes", {bearer}, ""},
        {"a query", "GET", "/notes?all=1", {bearer}, ""},
        {"an empty note id", "PUT", "/notes/", {bearer, json}, note},
        {"a dot note id", "DELETE", "/notes/%2E%2E", {bearer}, ""},
        {"a NUL in an attachment id", "PUT", "/notes/N1/files/F%001", {bearer, bytes}, "data"},
        {"a change that is no number", "POST", "/changes/abc/done", {bearer}, ""},
        {"a note without a mark",
         "PUT",
         "/notes/N1",
         {bearer, json},
         noteWith("mark", QJsonValue::Undefined)},
        {"a numeric mark", "PUT", "/notes/N1", {bearer, json}, noteWith("mark", 7)},
        {"tags that are one text", "PUT", "/notes/N1", {bearer, json}, noteWith("tags", "work")},
        {"tags holding a number", "PUT", "/notes/N1", {bearer, json}, noteWith("tags", QJsonArray{1})},
        {"a null date", "PUT", "/notes/N1", {bearer, json}, noteWith("created", QJsonValue::Null)},
        {"a date as a text", "PUT", "/notes/N1", {bearer, json}, noteWith("modified", "yesterday")},
        {"archived as a text", "PUT", "/notes/N1", {bearer, json}, noteWith("archived", "no")},
        {"files as texts", "PUT", "/notes/N1", {bearer, json}, noteWith("files", QJsonArray{"F1"})},
        {"an unknown key", "PUT", "/notes/N1", {bearer, json}, noteWith("colour", "red")},
        {"a note as plain text", "PUT", "/notes/N1", {bearer, "Content-Type: text/plain"}, note},
        {"a note that is not JSON", "PUT", "/notes/N1", {bearer, json}, "{mark"},
        {"a note that is a list", "PUT", "/notes/N1", {bearer, json}, "[]"},
        {"an attachment as JSON", "PUT", "/notes/N1/files/F1", {bearer, json}, "{}"},
        {"an attachment without a type", "PUT", "/notes/N1/files/F1", {bearer}, "data"},
        {"tag lists of one text", "PUT", "/tag-lists", {bearer, json}, R"({"sync":"work","exclude":[]})"},
        {"tag lists without exclude", "PUT", "/tag-lists", {bearer, json}, R"({"sync":[]})"},
        {"a sign-in without device",
         "POST",
         "/sign-in/verify",
         {json},
         R"({"email":"ada@example.com","code":"123456"})"},
        {"a numeric code",
         "POST",
         "/sign-in/verify",
         {json},
         R"({"email":"ada@example.com","code":123456,"device":"Mac"})"},
        {"a code request with a token", "POST", "/sign-in/code", {bearer, json}, R"({"email":"a@b.c"})"},
        {"a code request as a form",
         "POST",
         "/sign-in/code",
         {"Content-Type: application/x-www-form-urlencoded"},
         "email=a%40b.c"},
        {"a plan as a number", "POST", "/subscribe", {bearer, json}, R"({"plan":1})"},
        {"a listing with a body", "GET", "/notes", {bearer, json}, "{}"},
        {"a deletion with a body", "DELETE", "/notes/N1", {bearer, json}, "{}"},
        {"a done change with a type", "POST", "/changes/1/done", {bearer, json}, ""},
    };
    for (const Row& row : rows) {
        const RawAnswer answer = rawRequest(service.port(), row.method, row.target, row.headers, row.body);
        EXPECT_EQ(answer.status, 400) << row.what;
        EXPECT_FALSE(answer.detail.isEmpty()) << row.what;
    }
    // Many rows aim at N1, so finding nothing there shows that a refused request is not partly
    // stored either.
    EXPECT_TRUE(service.notes(testEmail).empty());
    EXPECT_TRUE(service.files(testEmail, "N1").empty());
    EXPECT_FALSE(service.tagLists(testEmail));

    // The same hand-written requests, kept to the protocol, are taken.
    EXPECT_EQ(rawRequest(service.port(), "PUT", "/notes/N1/files/F1", {bearer, bytes}, "data").status, 200);
    EXPECT_EQ(rawRequest(service.port(), "PUT", "/notes/N1", {bearer, json}, note).status, 200);
    EXPECT_EQ(rawRequest(service.port(), "DELETE", "/notes/N1", {bearer}, "").status, 200);
    // Asking for a code is taken without a token; the same body sent with one was refused in the
    // table.
    EXPECT_EQ(rawRequest(service.port(), "POST", "/sign-in/code", {json}, R"({"email":"a@b.c"})").status,
              200);
}

} // namespace

TEST(CloudSimChecks, APortThatAnotherServiceListensOnIsRefused) {
    sim::CloudSim first;
    sim::CloudSimSetup setup;
    // The first service stays alive to the end of the test and keeps its port taken while the
    // second tries to start on it.
    setup.port = first.port();
    EXPECT_THROW(sim::CloudSim second(setup), std::runtime_error);
}
