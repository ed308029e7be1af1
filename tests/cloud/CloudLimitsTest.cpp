#include "CloudTesting.h"
#include "MisbehavingServer.h"

#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;
using namespace std::chrono_literals;

namespace {

const CloudRefusal generic = CloudRefusal::said(CloudRefusal::genericText);

constexpr qint64 mebibyte = 1024 * 1024;

TEST(CloudLimits, AnAnswerPastTheCapIsStoppedAsItArrives) {
    // The client takes no more from the service than the cap and what its buffers and the loopback
    // connection's hold, whether or not the answer said its length beforehand, whatever its status. The
    // deadline is long enough for a client that reads the whole answer to be seen doing so.
    constexpr qint64 cap = mebibyte;
    constexpr qint64 slack = 16 * mebibyte;
    constexpr qint64 twoGigabytes = 2'000'000'000;
    struct Row {
        int status;
        Outcome withAnswer, withoutAnswer;
    };
    const Row rows[] = {{200, CloudRefusal::unreadable(), success},
                        {404, generic, generic},
                        {413, CloudRefusal::full(), CloudRefusal::full()},
                        {401, CloudRefusal::signInAgain(), CloudRefusal::signInAgain()},
                        {407, generic, generic},
                        {503, CloudRefusal::unreachable(), CloudRefusal::unreachable()}};
    for (const bool chunked : {true, false}) {
        for (const Row& row : rows) {
            const auto behaviour = chunked ? Misbehaviour::chunks(row.status, twoGigabytes)
                                           : Misbehaviour::sized(row.status, twoGigabytes);
            const char* what = chunked ? "chunked" : "with a length";
            for (const bool answer : {true, false}) {
                MisbehavingServer server(behaviour);
                CloudSetup setup = quickSetup(server.base());
                setup.answerCap = cap;
                setup.deadline = 20s;
                CloudClient client(setup);
                const Outcome outcome =
                    answer ? refusalOf(client.fetchNotes("t")) : refusalOf(client.deleteNote("N1", "t"));
                EXPECT_EQ(outcome, answer ? row.withAnswer : row.withoutAnswer) << what << ' ' << row.status;
                EXPECT_LE(server.sent(), cap + slack) << what << ' ' << row.status;
            }
        }
    }
}

TEST(CloudLimits, AnAnswerWithinTheCapIsReadWhole) {
    // A listing just under the cap, arriving in pieces, comes through whole.
    constexpr qint64 cap = 4 * mebibyte;
    QByteArray listing = R"({"notes":[],"used":7,"limit":9,"pad":")";
    listing += QByteArray(cap - listing.size() - 2, 'x') + "\"}";
    MisbehavingServer server(Misbehaviour::answer(200, listing));
    CloudSetup setup = quickSetup(server.base());
    setup.answerCap = cap;
    CloudClient client(setup);
    const CloudHolding holding = awaitTask(client.fetchNotes("t"));
    EXPECT_EQ(holding.used, 7);
    EXPECT_EQ(holding.limit, 9);
}

TEST(CloudLimits, ATrickleEndsAtTheIdleTimeOutOrTheWholeDeadline) {
    // The service sends one byte every `gap`; an exchange that fails before the answer is whole was ended
    // by one of the two limits.
    struct Row {
        const char* what;
        std::chrono::milliseconds gap;
        qint64 length;
        std::chrono::milliseconds idle, deadline, uploadDeadline;
        Outcome plain, upload;
    };
    const Row rows[] = {
        {"a pause past the idle time-out", 2s, 600, 500ms, 60s, 60s, CloudRefusal::unreachable(),
         CloudRefusal::unreachable()},
        {"never a pause, but past the whole deadline", 100ms, 600, 5s, 1500ms, 1500ms,
         CloudRefusal::unreachable(), CloudRefusal::unreachable()},
        // About 2 s in all.
        {"the upload's longer deadline", 100ms, 20, 5s, 500ms, 30s, CloudRefusal::unreachable(), success},
    };
    for (const Row& row : rows) {
        MisbehavingServer server(Misbehaviour::trickle(row.gap, row.length));
        CloudSetup setup = quickSetup(server.base(), row.idle);
        setup.uploadIdleTimeout = row.idle;
        setup.deadline = row.deadline;
        setup.uploadDeadline = row.uploadDeadline;
        CloudClient client(setup);
        EXPECT_EQ(refusalOf(client.deleteNote("N1", "t")), row.plain) << row.what;
        EXPECT_EQ(refusalOf(client.putFile("bytes", "F1", "N1", "t")), row.upload) << row.what;
    }
}

} // namespace
