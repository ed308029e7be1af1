#include "CloudTesting.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;
using namespace std::chrono_literals;

namespace {

const QByteArray listing = R"({"notes":[],"used":7,"limit":9})";

QByteArray sized(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

TEST(CloudFraming, EachFramingOfAnAnswerIsReadOrRefused) {
    // A listing only decodes when its body came through whole and nothing else with it; a deletion takes
    // a 2xx without a body. A client that waited for more than the answer holds would hit the time-out.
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
        {"a body until the connection closes", {"HTTP/1.1 200 OK\r\n\r\n" + listing, true}, false, success},
        {"a 204 without a body, the connection kept open",
         {"HTTP/1.1 204 No Content\r\n\r\n"},
         true,
         success},
        {"a 100 Continue before the answer",
         {"HTTP/1.1 100 Continue\r\n\r\n" + sized("200 OK", listing)},
         false,
         success},
        {"a header block over the bound",
         {"HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(70'000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}"},
         false,
         CloudRefusal::unreachable()},
        {"a bad chunk size",
         {chunked + "zz\r\n" + listing + "\r\n0\r\n\r\n"},
         false,
         CloudRefusal::unreachable()},
        {"a body cut short", {sized("200 OK", listing).chopped(5), true}, false, CloudRefusal::unreachable()},
        {"chunks cut short", {chunked + "ff\r\n" + listing, true}, false, CloudRefusal::unreachable()},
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
    ScriptedServer server({{sized("200 OK", listing)}, {{}, true}, {sized("200 OK", listing)}, {{}, true}});
    CloudClient client(quickSetup(server.base()));
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), success);
    EXPECT_EQ(server.connections(), 2);
    // The third goes on the second connection and meets its end; so does the one sent again.
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), CloudRefusal::unreachable());
    EXPECT_EQ(server.connections(), 3);
}

} // namespace
