// The demo's AI: the built demo program adds a change at the simulated service only for an account that is
// signed in, subscribed, holds a note Bear can take the change into, and has no change waiting.
#include "BearFixture.h"
#include "CloudSim.h"
#include "CloudTesting.h"
#include "cloud/CloudClient.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

using namespace quillby;
using namespace quillby::test;

namespace {

// One situation and whether the demo must add a change in it.
struct Case {
    const char* name;
    std::optional<double> paidFor; // seconds from now the subscription is paid for; none: no subscription
    bool holdsNote;
    bool noteLocked;
    bool changeWaiting;
    bool added;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The order of the members matters: the simulated service needs the state folder, and the client
// and the token need the running service. They are destroyed in reverse, so the folder outlives
// the service.
struct DemoAIChange : BearFixture, testing::WithParamInterface<Case> {
    QTemporaryDir state;
    sim::CloudSim cloud{[&] {
        sim::CloudSimSetup setup;
        setup.stateFolder = state.path();
        return setup;
    }()};
    CloudClient client{quickSetup(cloud.base())};
    QString token = cloud.signedIn(testEmail);

    // Runs the demo as a process of its own on this test's home and state folders and answers what
    // it printed. A failed run is reported with the demo's error output, and the test goes on.
    QString run() {
        QProcess demo;
        demo.start(DEMO_PROGRAM, {"ai-change", home.path(), state.path(), CLOUD_SIM_PROGRAM});
        EXPECT_TRUE(demo.waitForFinished(30000));
        EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
        return QString::fromUtf8(demo.readAllStandardOutput());
    }
};

TEST_P(DemoAIChange, IsAddedOnlyWhereAnAIMayChangeANote) {
    const Case& c = GetParam();
    const QString id = sim.createNote("Garden plans\n\nAsk Sam what they think.\n#home/garden");
    if (c.noteLocked)
        sim.lockNote(id);
    // The service's copy has the text "x" under the id of the note in Bear. The sentence that a
    // "replace" must find, checked at the end, stands only in Bear's note, so the demo has to take
    // it from there.
    if (c.holdsNote)
        awaitTask(client.putNote(
            {"m1", "Garden plans", "x", {"home/garden"}, std::nullopt, std::nullopt, false, {}}, id, token));
    // The case counts from now: -60 means paid until a minute ago. The first flag stays true even
    // then, so the date has to decide.
    if (c.paidFor)
        cloud.setSubscription(
            testEmail, sim::SimSubscription{true, double(QDateTime::currentSecsSinceEpoch()) + *c.paidFor,
                                            false, std::nullopt});
    if (c.changeWaiting)
        cloud.addChange(testEmail, {{"kind", "add"}, {"note_id", id}, {"text", "waiting"}});

    const QString said = run();
    const QList<CloudChange> changes = awaitTask(client.fetchChanges(token));
    // One change is right in two situations: the demo added it, or it was waiting before. Two
    // would mean the demo added one on top of a waiting change. ASSERT also guards front() below.
    ASSERT_EQ(changes.size(), (c.added || c.changeWaiting) ? 1 : 0) << said.toStdString();
    EXPECT_EQ(said.contains("Garden plans"), c.added) << said.toStdString();
    if (!c.added)
        return;
    const CloudChange& change = changes.front();
    EXPECT_TRUE(change.by && !change.by->isEmpty());
    // The demo may choose any of three kinds. A new note is tied to the held one by its tag, the
    // other kinds by its id.
    EXPECT_TRUE((QStringList{"add", "replace", "create"}.contains(change.kind))) << change.kind.toStdString();
    if (change.kind == "create") {
        EXPECT_EQ(change.tags, std::optional(QStringList{"home/garden"}));
    } else {
        EXPECT_EQ(change.noteID, std::optional(id));
    }
    if (change.kind == "replace") {
        EXPECT_EQ(change.find, std::optional<QString>("Ask Sam what they think."));
    }
}

// The first case meets every condition, and each later one breaks a single condition, so a failure
// points to its cause. The names hold letters only because GoogleTest takes no spaces or
// punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoAIChange,
    testing::Values(Case{"SignedInSubscribedAndHoldingANote", 86400, true, false, false, true},
                    Case{"WithoutASubscription", std::nullopt, true, false, false, false},
                    Case{"WhenTheSubscriptionRanOut", -60, true, false, false, false},
                    Case{"WhileAChangeWaits", 86400, true, false, true, false},
                    Case{"WhenTheServiceHoldsNoNote", 86400, false, false, false, false},
                    Case{"WhenTheHeldNoteIsLockedInBear", 86400, true, true, false, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
