/*
 * Runs the cloud client against a simulated service and checks both what goes over the wire and
 * what the client makes of the answers. Most tests share a fixture that starts a fresh service and
 * points a client at it; the token tests use servers with canned answers instead. Calls are
 * coroutines that awaitTask drives to their end, while refusalOf turns a failed call into a value
 * to compare. A token comes either from the real sign-in steps or straight from the service's
 * signedIn, and the later calls need it.
 */
#include "CloudTesting.h"
#include "MisbehavingServer.h"
#include "cloud/CloudFormats.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace quillby;
using namespace quillby::test;

namespace {

// The order of the members matters: the client is built from the service's address, so the service
// must come first, and it is destroyed last.
class CloudRequests : public testing::Test {
protected:
    sim::CloudSim service;
    CloudClient client{quickSetup(service.base())};
};

// A body as the service received it: JSON compared as data, anything else byte for byte.
bool sameBody(const QByteArray& sent, const QByteArray& expected) {
    // Text that is not JSON parses to a null document, and two null documents are equal. Without
    // the isNull check, raw file bytes would match an empty expected body; with it, such bodies
    // fall through to the byte comparison.
    const QJsonDocument a = QJsonDocument::fromJson(sent), b = QJsonDocument::fromJson(expected);
    return (!b.isNull() && a == b) || sent == expected;
}

TEST_F(CloudRequests, EachOperationSendsItsMethodPathHeadersAndBody) {
    struct Row {
        std::function<void()> run;
        const char* method;
        const char* path;
        const char* contentType; // "" for none
        bool token;
        QByteArray body;
    };
    // The rows capture this by reference, and the sign-in row fills it. Rows that need a token
    // therefore work only after that one has run.
    QString token, code;
    const CloudNote note{"mark1", "Title", "Text", {"work"}, 1.5, std::nullopt, false, {{"F1", "a.png"}}};
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end: three escaped bytes, a space and "raw" make 7.
    const QByteArray bytes("\x00\x01\xff raw", 7);
    // Set before the change is added, so that the change gets id 42, which the "/changes/42/done"
    // row then marks as done.
    service.setNextChangeID(42);
    service.addChange(testEmail, {{"kind", "add"}});

    // The order is part of the test: a code must be sent before sign-in can read it, and deleting
    // the account comes last because its token is refused from then on.
    const Row rows[] = {
        {[&] { awaitTask(client.sendCode(testEmail)); }, "POST", "/sign-in/code", "application/json", false,
         R"({"email":"ada@example.com"})"},
        {[&] {
             token = awaitTask(client.signIn(testEmail, *service.lastCode(testEmail), "Ada's Mac")).token;
         },
         "POST", "/sign-in/verify", "application/json", false, ""},
        {[&] { awaitTask(client.fetchNotes(token)); }, "GET", "/notes", "", true, ""},
        {[&] { awaitTask(client.putNote(note, "N1", token)); }, "PUT", "/notes/N1", "application/json", true,
         R"({"mark":"mark1","title":"Title","text":"Text","tags":["work"],"created":1.5,"archived":false,
             "files":[{"id":"F1","name":"a.png"}]})"},
        {[&] { awaitTask(client.putFile(bytes, "F1", "N1", token)); }, "PUT", "/notes/N1/files/F1",
         "application/octet-stream", true, bytes},
        {[&] { awaitTask(client.deleteNote("N1", token)); }, "DELETE", "/notes/N1", "", true, ""},
        {[&] { awaitTask(client.fetchChanges(token)); }, "GET", "/changes", "", true, ""},
        {[&] {
             awaitTask(client.putTagLists(CloudChoice{{"work", "a/b"}, {"private"}}, token));
         },
         "PUT", "/tag-lists", "application/json", true, R"({"sync":["work","a/b"],"exclude":["private"]})"},
        {[&] { awaitTask(client.markDone(42, token)); }, "POST", "/changes/42/done", "", true, ""},
        {[&] { awaitTask(client.fetchSubscription(token)); }, "GET", "/me", "", true, ""},
        {[&] { awaitTask(client.subscribe(CloudPlan::yearly, token)); }, "POST", "/subscribe",
         "application/json", true, R"({"plan":"yearly"})"},
        {[&] { awaitTask(client.manageSubscription(token)); }, "POST", "/manage-subscription", "", true, ""},
        {[&] { awaitTask(client.deleteCloudCopy(token)); }, "POST", "/delete-cloud-copy", "", true, ""},
        {[&] { awaitTask(client.deleteAccount(token)); }, "POST", "/delete-account", "", true, ""},
    };

    // Starts before the first request so that the check after the loop covers every row.
    LogCapture log;
    for (const Row& row : rows) {
        // Emptied for each row, so a log of exactly one entry shows that the call made no extra
        // request and no retry.
        service.clearLog();
        ASSERT_NO_THROW(row.run()) << row.path;
        const auto requests = service.log();
        ASSERT_EQ(requests.size(), 1u) << row.path;
        const sim::LoggedRequest& got = requests[0];
        EXPECT_EQ(got.method, row.method) << row.path;
        EXPECT_EQ(got.rawPath, row.path);
        // An absent header becomes "", which is how the rows write "no content type".
        EXPECT_EQ(got.header("Content-Type").value_or(""), row.contentType) << row.path;
        // Comparing optionals makes rows without a token demand that the header is absent, not
        // merely empty. The token is read here, after the row has run, so the sign-in row cannot
        // disturb it.
        EXPECT_EQ(got.header("Authorization"),
                  row.token ? std::optional("Bearer " + token) : std::optional<QString>())
            << row.path;
        // This body holds a code that exists only once the rows are running, so the table cannot
        // spell it out; the next test checks it field by field.
        if (QByteArray(row.path) != "/sign-in/verify") {
            EXPECT_TRUE(sameBody(got.body, row.body)) << row.path << ": " << got.body.toStdString();
        }
    }
    // The client says nothing in the log, least of all a token, a code or an address.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(token) || line.contains(code) || line.contains(testEmail))
            << line.toStdString();
}

TEST_F(CloudRequests, SignInSendsTheCodeAndTheDeviceAndAnswersThePass) {
    awaitTask(client.sendCode(testEmail));
    const QString code = *service.lastCode(testEmail);
    // Drops the request for the code, so that entry 0 below is the sign-in itself.
    service.clearLog();
    const CloudPass pass = awaitTask(client.signIn(testEmail, code, QString::fromUtf8("Ada’s Mac")));
    EXPECT_EQ(pass.email, testEmail);
    EXPECT_FALSE(pass.token.isEmpty());
    EXPECT_EQ(
        QJsonDocument::fromJson(service.log().at(0).body).object(),
        (QJsonObject{{"email", testEmail}, {"code", code}, {"device", QString::fromUtf8("Ada’s Mac")}}));
    // A code is good for one sign-in: the service's refusal is shown as it stands.
    EXPECT_EQ(refusalOf(client.signIn(testEmail, code, "Mac")),
              CloudRefusal::said("That code is not right."));
}

TEST(CloudTokens, OnlyATokenOfVisibleASCIIIsTakenOrSent) {
    // A line break ends a header, so this token would add a second header of its own to the
    // request.
    const QString crlf = QStringLiteral("t\r\nX-Evil: 1");
    // The answer is well-formed JSON with status 200, so the refusal can only come from the token
    // inside it.
    MisbehavingServer signing(Misbehaviour::answer(
        200, QJsonDocument(QJsonObject{{"token", crlf}, {"email", testEmail}}).toJson()));
    EXPECT_EQ(refusalOf(CloudClient(quickSetup(signing.base())).signIn(testEmail, "123456", "Mac")),
              CloudRefusal::unreadable());

    // A token kept before now, or handed in by mistake, that would break its header.
    MisbehavingServer service(Misbehaviour::answer(200, R"({"notes":[],"used":0,"limit":1})"));
    CloudClient client(quickSetup(service.base()));
    // Covers a full line break, a bare newline, a zero character and an empty token.
    for (const QString& token :
         {crlf, QStringLiteral("t\nx"), QStringLiteral("t") + QChar(0) + 'x', QString()})
        EXPECT_EQ(refusalOf(client.fetchNotes(token)), CloudRefusal::signInAgain()) << token.toStdString();
    // The server would have answered each of these calls with a valid list, so the refusals were
    // made before anything was sent. The plain token that follows shows that the server can be
    // reached.
    EXPECT_TRUE(service.requests().empty());
    awaitTask(client.fetchNotes("t0k3n"));
    const auto arrived = service.requests();
    ASSERT_EQ(arrived.size(), 1u);
    const auto& headers = arrived[0].headers;
    EXPECT_EQ(headers.find("authorization")->second, "Bearer t0k3n");
    EXPECT_EQ(headers.count("x-evil"), 0u);
}

TEST_F(CloudRequests, ALongUploadNeverHoldsUpASignIn) {
    // The service sits on the upload for 2 s; the sign-in goes out beside it and is answered meanwhile.
    const QString token = service.signedIn(testEmail);
    service.setFault("PUT", "/notes/N1/files/F1", sim::CloudFault::silence(2));
    bool uploaded = false;
    // The lambda has a name because a coroutine reaches its captures through the lambda object,
    // which must outlive the running task. Called as a temporary, it would leave them dangling.
    const auto upload = [&]() -> QCoro::Task<> {
        co_await client.putFile("bytes", "F1", "N1", token);
        uploaded = true;
    };
    // Started but not awaited: the upload is under way while the sign-in calls below run.
    QCoro::Task<> uploading = upload();
    awaitTask(client.sendCode(testEmail));
    awaitTask(client.signIn(testEmail, *service.lastCode(testEmail), "Mac"));
    // If the client sent its requests one after another, the sign-in would have waited for the
    // upload and this would already be true.
    EXPECT_FALSE(uploaded);
    // Awaited before the test ends, because the coroutine still refers to local variables and to
    // the client.
    awaitTask(std::move(uploading));
    EXPECT_TRUE(uploaded);
}

TEST_F(CloudRequests, ANoteWithAnEndlessDateIsNeverSent) {
    CloudNote note;
    // JSON has no way to write infinity, so the note has to be refused before a request is made.
    note.modified = std::numeric_limits<double>::infinity();
    const auto refusal = refusalOf(client.putNote(note, "N1", service.signedIn(testEmail)));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, CloudRefusal::Kind::said);
    EXPECT_TRUE(service.log().empty());
}

TEST_F(CloudRequests, AnAccountRoundTrip) {
    const QString token = service.signedIn(testEmail);
    CloudNote note{"m1", "T", "x", {}, std::nullopt, 2.0, true, {{"F1", "f.bin"}}};
    awaitTask(client.putFile(QByteArray(10, 'z'), "F1", "N1", token));
    awaitTask(client.putNote(note, "N1", token));
    const CloudHolding holding = awaitTask(client.fetchNotes(token));
    // The 10 bytes used are those of the file alone; the note's title and text add nothing.
    EXPECT_EQ(holding, (CloudHolding{{{"N1", "m1", {"F1"}}}, 10, sim::CloudSim::defaultLimit}));
    // A new account has the storage that the plan block offers: "Includes 5 GB for attachments."
    EXPECT_EQ(byteAmount(holding.limit, QLocale(QLocale::English, QLocale::UnitedStates)).toStdString(),
              "5 GB");

    // Change ids beyond what a double holds come back exactly and can be marked done.
    service.setNextChangeID(9007199254740993LL);
    service.addChange(testEmail, {{"kind", "create"}, {"text", "hello"}, {"by", "Claude"}});
    const auto changes = awaitTask(client.fetchChanges(token));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].id, 9007199254740993LL);
    awaitTask(client.markDone(changes[0].id, token));
    EXPECT_TRUE(awaitTask(client.fetchChanges(token)).isEmpty());
    // Marking is not repeatable: once done, the change is gone, and the service's own words come
    // back as the refusal.
    EXPECT_EQ(refusalOf(client.markDone(changes[0].id, token)), CloudRefusal::said("No such change."));

    // No subscription until the payment page was opened.
    EXPECT_EQ(awaitTask(client.fetchSubscription(token)), std::nullopt);
    const QUrl page = awaitTask(client.subscribe(CloudPlan::monthly, token));
    EXPECT_TRUE(page.toString().startsWith(service.base() + "/pay/")) << page.toString().toStdString();
    // Stands in for the user's browser. Subscribing only returned an address; it is loading that
    // page that makes the subscription active.
    QNetworkAccessManager browser;
    QNetworkReply* opened = browser.get(QNetworkRequest(page));
    QEventLoop loop;
    QObject::connect(opened, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The request only proceeds while events are handled, so the loop runs until the reply reports
    // that it has finished.
    loop.exec();
    EXPECT_EQ(opened->error(), QNetworkReply::NoError);
    opened->deleteLater();
    const auto subscription = awaitTask(client.fetchSubscription(token));
    ASSERT_TRUE(subscription);
    EXPECT_TRUE(subscription->active);
    EXPECT_FALSE(subscription->endsThen);
    EXPECT_FALSE(subscription->deletedOn);

    // Deleting the cloud copy leaves the account usable, so the same token still fetches an empty
    // list. Deleting the account ends the token, so it has to come second.
    awaitTask(client.deleteCloudCopy(token));
    EXPECT_EQ(awaitTask(client.fetchNotes(token)).notes.size(), 0);
    awaitTask(client.deleteAccount(token));
    EXPECT_EQ(refusalOf(client.fetchNotes(token)), CloudRefusal::signInAgain());
}

} // namespace

namespace {

TEST_F(CloudRequests, AnotherThreadCallsTheSameClient) {
    const QString token = service.signedIn(testEmail);
    SerialQueue sending(QStringLiteral("cloud test sending"));
    for (int round = 0; round < 2; ++round) {
        // The first fetch runs on the queue's thread while this one waits for its result; the
        // second runs here. Two rounds make each thread return to the client after the other has
        // used it.
        const CloudHolding there = sending.sync([&] { return awaitTask(client.fetchNotes(token)); });
        EXPECT_EQ(there, awaitTask(client.fetchNotes(token)));
    }
    // Two rounds of two fetches make 4 requests, so each call really reached the service.
    EXPECT_EQ(service.log().size(), 4u);
}

} // namespace
