/*
 * Runs CloudClient against a simulated service that is told to misbehave, and compares the refusal
 * a caller gets with the expected one. The fixture signs in an account, then offers four
 * operations that differ in whether they carry a token and whether they read the answer, because
 * these two traits decide how a status or a bad body is reported. A fault stays in force until it
 * is cleared, unless it is marked to happen once.
 */
#include "CloudTesting.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

// Expected where a refusal brings no usable detail: an empty detail, a body that is not JSON, no
// body, or a redirect.
const CloudRefusal generic = CloudRefusal::said(CloudRefusal::genericText);

class CloudAnswers : public testing::Test {
protected:
    // The order of these members matters: the client needs the address of the running service and
    // the token comes from a sign-in there, so the service is built first and destroyed last.
    sim::CloudSim service;
    CloudClient client{quickSetup(service.base())};
    QString token = service.signedIn(testEmail);

    // The four kinds of operation: with a token or without, reading the answer or not.
    Outcome fetchNotes() { return refusalOf(client.fetchNotes(token)); }
    Outcome deleteNote() { return refusalOf(client.deleteNote("N1", token)); }
    Outcome signIn() { return refusalOf(client.signIn(testEmail, "123456", "Mac")); }
    Outcome sendCode() { return refusalOf(client.sendCode(testEmail)); }
};

TEST_F(CloudAnswers, StatusesAreReadInTheirOrder) {
    struct Row {
        const char* what;
        sim::CloudFault fault;
        Outcome tokenAnswer, tokenNoAnswer, signInAnswer, signInNoAnswer;
    };
    // One text for the 401, 404 and 409 rows, so that the status alone explains a difference
    // between them. A 401 asks for a new sign-in where a token was sent, but passes the detail on
    // from signIn and sendCode, which have no token to renew.
    const CloudRefusal detail = CloudRefusal::said("No such note.");
    // A 200 or 204 with a bad or empty body is unreadable for fetchNotes and signIn, which need
    // something from it, and a success for deleteNote and sendCode, which do not.
    const Row rows[] = {
        {"401", sim::CloudFault::refusal(401, "No such note."), CloudRefusal::signInAgain(),
         CloudRefusal::signInAgain(), detail, detail},
        {"413", sim::CloudFault::refusal(413, "Full."), CloudRefusal::full(), CloudRefusal::full(),
         CloudRefusal::full(), CloudRefusal::full()},
        {"404 with a detail", sim::CloudFault::refusal(404, "No such note."), detail, detail, detail, detail},
        {"404 with an empty detail", sim::CloudFault::refusal(404, ""), generic, generic, generic, generic},
        {"404 not JSON", sim::CloudFault::answer(404, "<h1>Not here</h1>"), generic, generic, generic,
         generic},
        {"404 empty", sim::CloudFault::answer(404), generic, generic, generic, generic},
        {"409", sim::CloudFault::refusal(409, "No such note."), detail, detail, detail, detail},
        {"500", sim::CloudFault::refusal(500, "Boom"), CloudRefusal::unreachable(),
         CloudRefusal::unreachable(), CloudRefusal::unreachable(), CloudRefusal::unreachable()},
        {"503", sim::CloudFault::answer(503), CloudRefusal::unreachable(), CloudRefusal::unreachable(),
         CloudRefusal::unreachable(), CloudRefusal::unreachable()},
        {"garbage on a 200", sim::CloudFault::answer(200, "{not json"), CloudRefusal::unreadable(), success,
         CloudRefusal::unreadable(), success},
        {"wrong types on a 200", sim::CloudFault::answer(200, R"({"notes":"x","token":7})"),
         CloudRefusal::unreadable(), success, CloudRefusal::unreadable(), success},
        {"empty 204", sim::CloudFault::answer(204), CloudRefusal::unreadable(), success,
         CloudRefusal::unreadable(), success},
    };
    for (const Row& row : rows) {
        service.clearFaults();
        // Empty method and path make the fault apply whatever is requested, so one setting serves
        // the four calls.
        service.setFault("", "", row.fault);
        EXPECT_EQ(fetchNotes(), row.tokenAnswer) << row.what;
        EXPECT_EQ(deleteNote(), row.tokenNoAnswer) << row.what;
        EXPECT_EQ(signIn(), row.signInAnswer) << row.what;
        EXPECT_EQ(sendCode(), row.signInNoAnswer) << row.what;
    }
}

TEST_F(CloudAnswers, OnlyANotFoundAnswerSaysTheServiceDoesNotKnowWhatWasNamed) {
    // No fault is set yet, so the service itself answers for the unknown number 999. The 409
    // afterwards refuses the same call, which shows that the status and not the request decides
    // isNotFound.
    const Outcome unknown = refusalOf(client.markDone(999, token));
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isNotFound());
    service.setFault("", "", sim::CloudFault::refusal(409, "Not now."));
    const Outcome other = refusalOf(client.markDone(999, token));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isNotFound());
}

TEST_F(CloudAnswers, ARedirectIsARefusalAndNothingReachesTheOtherHost) {
    // A second service on another loopback address is the target of the redirects. Its log would
    // show a followed redirect even if the refusal came out right.
    sim::CloudSimSetup elsewhere;
    elsewhere.host = "127.0.0.2";
    sim::CloudSim other(elsewhere);
    for (int status : {301, 302, 307, 308}) {
        service.clearFaults();
        service.setFault("", "", sim::CloudFault::redirect(other.base() + "/notes", status));
        EXPECT_EQ(fetchNotes(), generic) << status;
        EXPECT_EQ(deleteNote(), generic) << status;
        EXPECT_EQ(signIn(), generic) << status;
    }
    EXPECT_TRUE(other.log().empty());
}

TEST(CloudUnreachable, NothingListening) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString base = "http://127.0.0.1:" + QString::number(probe.serverPort());
    // Closing the probe after its port was read leaves an address that is valid but has no
    // listener.
    probe.close();
    CloudClient client(quickSetup(base));
    EXPECT_EQ(refusalOf(client.fetchNotes("t")), CloudRefusal::unreachable());
    EXPECT_EQ(refusalOf(client.sendCode(testEmail)), CloudRefusal::unreachable());
}

TEST_F(CloudAnswers, SilenceFailsOnlyPastTheIdleTimeOut) {
    // The idle time-out is 0.5 s for most requests and 6 s for the attachment upload, far enough on either
    // side of the silence for a busy machine.
    CloudSetup setup = quickSetup(service.base(), std::chrono::milliseconds(500));
    setup.uploadIdleTimeout = std::chrono::seconds(6);
    CloudClient quick(setup);
    // 1.5 s of silence is past the limit of fetchNotes and within that of putFile, so the same
    // fault fails one call and merely delays the other.
    service.setFault("", "", sim::CloudFault::silence(1.5));
    EXPECT_EQ(refusalOf(quick.fetchNotes(token)), CloudRefusal::unreachable());
    EXPECT_EQ(refusalOf(quick.putFile("bytes", "F1", "N1", token)), success);
    EXPECT_EQ(service.files(testEmail, "N1").at("F1"), "bytes");
}

TEST_F(CloudAnswers, ATrickleLongerThanTheIdleTimeOutSucceeds) {
    // Eight pieces 0.3 s apart: 2.1 s in all, never 1.5 s without a byte.
    CloudClient quick(quickSetup(service.base(), std::chrono::milliseconds(1500)));
    service.setFault("GET", "/notes", sim::CloudFault::trickle(8, 0.3));
    const CloudHolding holding = awaitTask(quick.fetchNotes(token));
    EXPECT_EQ(holding.limit, sim::CloudSim::defaultLimit);
}

TEST_F(CloudAnswers, ABodyCutAfterTheStatusLineIsUnreachable) {
    // The status line has already arrived when the body breaks off, and still the outcome is
    // unreachable, not unreadable.
    service.setFault("", "", sim::CloudFault::cut());
    EXPECT_EQ(fetchNotes(), CloudRefusal::unreachable());
    EXPECT_EQ(refusalOf(client.putTagLists({}, token)), CloudRefusal::unreachable());
}

TEST_F(CloudAnswers, AnAnswerOverTheCapIsCutOff) {
    CloudSetup setup = quickSetup(service.base());
    setup.answerCap = 64 * 1024;
    CloudClient capped(setup);
    struct Row {
        int status;
        Outcome withAnswer, withoutAnswer;
    };
    const Row rows[] = {{200, CloudRefusal::unreadable(), success},
                        {404, generic, generic},
                        {401, CloudRefusal::signInAgain(), CloudRefusal::signInAgain()},
                        {503, CloudRefusal::unreachable(), CloudRefusal::unreachable()}};
    for (const Row& row : rows) {
        service.clearFaults();
        // The body is 64 MiB against a cap of 64 KiB, 1024 times over. The status still decides
        // past the cap: a 200 fails just the call that needs the body.
        service.setFault("", "", sim::CloudFault::huge(64LL * 1024 * 1024, row.status));
        EXPECT_EQ(refusalOf(capped.fetchNotes(token)), row.withAnswer) << row.status;
        EXPECT_EQ(refusalOf(capped.deleteNote("N1", token)), row.withoutAnswer) << row.status;
    }
}

TEST_F(CloudAnswers, AFaultCanHappenOnce) {
    sim::CloudFault fault = sim::CloudFault::answer(503);
    fault.once = true;
    service.setFault("GET", "/notes", fault);
    // The first request uses the fault up, and the second gets the ordinary answer.
    EXPECT_EQ(fetchNotes(), CloudRefusal::unreachable());
    EXPECT_EQ(fetchNotes(), success);
}

} // namespace
