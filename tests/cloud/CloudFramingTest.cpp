#include "CloudTesting.h"
#include "ScriptedServer.h"

#include <functional>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;
using namespace std::chrono_literals;
using End = ScriptedAnswer::End;

namespace {

const QByteArray listing = R"({"notes":[],"used":7,"limit":9})";

QByteArray sized(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

TEST(CloudFraming, EachFramingOfAnAnswerIsReadOrRefused) {
    // The header block's bound is libcurl's: 100 KiB a field. A listing only decodes when its body came
    // through whole and nothing else with it; a deletion takes a 2xx without a body. A client that waited for
    // more than the answer holds would hit the time-out.
    struct Row {
        const char* what;
        ScriptedAnswer answer;
        bool deletion;
        Outcome outcome;
    };
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Row rows[] = {
        {"a length", {sized("200 OK", listing)}, false, success},
        {"chunks with extensions and trailers",
         {chunked + "a;name=value\r\n" + listing.first(10) + "\r\n" +
          QByteArray::number(listing.size() - 10, 16) + " ; x\r\n" + listing.sliced(10) +
          "\r\n0\r\nTrailer-One: 1\r\nTrailer-Two: 2\r\n\r\n"},
         false,
         success},
        {"a body until the connection closes",
         {"HTTP/1.1 200 OK\r\n\r\n" + listing, End::close},
         false,
         success},
        {"a 204 without a body, the connection kept open",
         {"HTTP/1.1 204 No Content\r\n\r\n"},
         true,
         success},
        {"a 100 Continue before the answer",
         {"HTTP/1.1 100 Continue\r\n\r\n" + sized("200 OK", listing)},
         false,
         success},
        {"a header block over the bound",
         {"HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(110'000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}"},
         false,
         CloudRefusal::unreachable()},
        {"a bad chunk size",
         {chunked + "zz\r\n" + listing + "\r\n0\r\n\r\n"},
         false,
         CloudRefusal::unreachable()},
        {"a body cut short",
         {sized("200 OK", listing).chopped(5), End::close},
         false,
         CloudRefusal::unreachable()},
        {"chunks cut short", {chunked + "ff\r\n" + listing, End::close}, false, CloudRefusal::unreachable()},
        // A reset is no end of the body, though nothing else marks where the body ends.
        {"a body until the connection is reset",
         {"HTTP/1.1 200 OK\r\n\r\n" + listing.first(10), End::reset},
         false,
         CloudRefusal::unreachable()},
        {"lengths that disagree",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{} "},
         false,
         CloudRefusal::unreachable()},
        {"a length and chunks at once",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
         false,
         CloudRefusal::unreachable()},
        {"a switch of protocols",
         {"HTTP/1.1 101 Switching Protocols\r\n\r\n"},
         false,
         CloudRefusal::unreachable()},
        {"a 401 in chunks",
         {"HTTP/1.1 401 No\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
         false,
         CloudRefusal::signInAgain()},
    };
    for (const Row& row : rows) {
        ScriptedServer server({row.answer});
        CloudClient client(quickSetup(server.base(), 2s));
        EXPECT_EQ(row.deletion ? refusalOf(client.deleteNote("N1", "t")) : refusalOf(client.fetchNotes("t")),
                  row.outcome)
            << row.what;
    }
}

TEST(CloudConnections, RequestsInARowShareOneConnection) {
    ScriptedServer server({{sized("200 OK", listing)}});
    CloudClient client(quickSetup(server.base()));
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(refusalOf(client.deleteNote("N1", "t")), success);
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(server.connections(), 1);
}

TEST(CloudConnections, AKeptConnectionTheServiceClosedIsReplacedOnce) {
    // The second request goes out on the kept connection, which ends without an answer: it is sent again on
    // a new one. On a new connection the same ending is the service's failure.
    ScriptedServer server(
        {{sized("200 OK", listing)}, {{}, End::close}, {sized("200 OK", listing)}, {{}, End::close}});
    CloudClient client(quickSetup(server.base()));
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(server.connections(), 2);
    // The third goes on the second connection and meets its end; so does the one sent again.
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), CloudRefusal::unreachable());
    EXPECT_EQ(server.connections(), 3);
}

TEST(CloudConnections, BytesNoRequestAskedForNeverPassAsTheNextAnswer) {
    // The service sends a whole listing of its own on the kept connection while the program is busy
    // elsewhere and reads nothing; the next request must not take it for its answer.
    ScriptedServer server({{sized("200 OK", listing)}});
    CloudClient client(quickSetup(server.base()));
    EXPECT_EQ(awaitTask(client.fetchNotes("t")).used, 7);
    server.sendUnasked(sized("200 OK", R"({"notes":[{"id":"N5","mark":"m","files":[]}],"used":5,"limit":9})"),
                       End::open);
    const CloudHolding holding = awaitTask(client.fetchNotes("t"));
    EXPECT_EQ(holding.used, 7);
    EXPECT_TRUE(holding.notes.isEmpty());
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.connections(), 2);
}

TEST(CloudConnections, AKeptConnectionTheServiceEndedWithA408IsNotUsedAgain) {
    ScriptedServer server({{sized("200 OK", listing)}});
    CloudClient client(quickSetup(server.base()));
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    server.sendUnasked("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
                       End::close);
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(server.connections(), 2);
}

TEST(CloudConnections, ARequestThatMustNotRunTwiceGoesOutOnceWhenItsConnectionDies) {
    // A kept connection is there from the listing before; the service reads the request and resets the
    // connection it came on, the way one that dies under it would.
    struct Row {
        const char* path;
        std::function<QCoro::Task<>(CloudClient&)> run;
    };
    const Row rows[] = {
        {"/sign-in/code", [](CloudClient& client) { return client.sendCode(testEmail); }},
        {"/sign-in/verify",
         [](CloudClient& client) -> QCoro::Task<> { co_await client.signIn(testEmail, "123456", "Mac"); }},
        {"/subscribe",
         [](CloudClient& client) -> QCoro::Task<> { co_await client.subscribe(CloudPlan::monthly, "t"); }},
        {"/manage-subscription",
         [](CloudClient& client) -> QCoro::Task<> { co_await client.manageSubscription("t"); }},
    };
    for (const Row& row : rows) {
        ScriptedServer server({{sized("200 OK", listing)}, {{}, End::reset}});
        CloudClient client(quickSetup(server.base()));
        EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
        EXPECT_EQ(refusalOf(row.run(client)), CloudRefusal::unreachable()) << row.path;
        const QStringList arrived = server.requests();
        EXPECT_EQ(arrived.filter(QString::fromLatin1(row.path) + ' ').size(), 1) << row.path;
    }
}

} // namespace
