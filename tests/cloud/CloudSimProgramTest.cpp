#include "CloudTesting.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

// Runs one cloud-sim command and answers its output.
QString simCommand(const QStringList& arguments) {
    QProcess command;
    command.start(CLOUD_SIM_PROGRAM, arguments);
    // These are EXPECT checks because a gtest ASSERT can't stand in a function that returns a
    // value; after a failure the caller still gets whatever was printed.
    EXPECT_TRUE(command.waitForFinished(30000));
    EXPECT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();
    return QString::fromUtf8(command.readAllStandardOutput()).trimmed();
}

TEST(CloudSimProgram, SignInPutAndListThroughTheBuiltService) {
    QTemporaryDir state;
    QProcess service;
    service.start(CLOUD_SIM_PROGRAM, {"serve", state.path()});
    ASSERT_TRUE(service.waitForReadyRead(30000)) << service.readAllStandardError().toStdString();
    const QString base = QString::fromUtf8(service.readLine()).trimmed();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();

    CloudClient client(quickSetup(base));
    awaitTask(client.sendCode(testEmail));
    const QString code = simCommand({"code", state.path(), testEmail});
    ASSERT_EQ(code.size(), 6);
    const CloudPass pass = awaitTask(client.signIn(testEmail, code, "Mac"));
    EXPECT_EQ(pass.email, testEmail);

    const CloudNote note{"m1", "Title", "Text", {"work"}, 10.0, 20.0, false, {}};
    awaitTask(client.putNote(note, "N1", pass.token));
    simCommand({"set-limit", state.path(), testEmail, "5000"});
    EXPECT_EQ(awaitTask(client.fetchNotes(pass.token)), (CloudHolding{{{"N1", "m1", {}}}, 0, 5000}));

    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so getting it
    // back unchanged shows that the id stays an integer.
    simCommand({"change-ids", state.path(), "9007199254740993"});
    EXPECT_EQ(
        simCommand({"add-change", state.path(), testEmail, R"({"kind":"add","note_id":"N1","text":"x"})"}),
        "9007199254740993");
    const auto changes = awaitTask(client.fetchChanges(pass.token));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].noteID, "N1");

    // With "once" the fault answers a single request, so the next fetch below reads the stored
    // subscription again.
    simCommand({"fault", state.path(), "GET", "/me", R"({"kind":"answer","status":503,"once":true})"});
    EXPECT_EQ(refusalOf(client.fetchSubscription(pass.token)), CloudRefusal::unreachable());
    simCommand({"set-subscription", state.path(), testEmail,
                R"({"active":false,"paid_until":100,"ends_then":true,"deleted_on":200})"});
    EXPECT_EQ(awaitTask(client.fetchSubscription(pass.token)), (CloudSubscription{false, 100, true, 200.0}));

    service.terminate();
    ASSERT_TRUE(service.waitForFinished(30000));

    // The state outlives the service: a new run still holds the note.
    QProcess again;
    // The address is read afresh from the new process, but the token given out by the first run
    // must still work.
    again.start(CLOUD_SIM_PROGRAM, {"serve", state.path()});
    ASSERT_TRUE(again.waitForReadyRead(30000));
    CloudClient later(quickSetup(QString::fromUtf8(again.readLine()).trimmed()));
    EXPECT_EQ(awaitTask(later.fetchNotes(pass.token)).notes.size(), 1);
    again.terminate();
    EXPECT_TRUE(again.waitForFinished(30000));
}

// What a person trying the demo needs of the service: the code printed where it runs, a payment taken when
// its page is asked for, and a listing of what the service holds.
TEST(CloudSimProgram, PrintsCodesTakesPaymentAtOnceAndListsTheNotes) {
    QTemporaryDir state;
    QProcess service;
    service.start(CLOUD_SIM_PROGRAM, {"serve", state.path(), "--pay-at-once"});
    ASSERT_TRUE(service.waitForReadyRead(30000)) << service.readAllStandardError().toStdString();
    CloudClient client(quickSetup(QString::fromUtf8(service.readLine()).trimmed()));

    awaitTask(client.sendCode(testEmail));
    ASSERT_TRUE(service.canReadLine() || service.waitForReadyRead(30000));
    const QString line = QString::fromUtf8(service.readLine()).trimmed();
    const QString prefix = "Sign-in code for " + testEmail + ": ";
    ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
    const CloudPass pass = awaitTask(client.signIn(testEmail, line.mid(prefix.size()), "Mac"));

    EXPECT_EQ(awaitTask(client.fetchSubscription(pass.token)), std::nullopt);
    awaitTask(client.subscribe(CloudPlan::yearly, pass.token));
    const auto subscription = awaitTask(client.fetchSubscription(pass.token));
    ASSERT_TRUE(subscription);
    EXPECT_TRUE(subscription->active);
    EXPECT_GT(subscription->paidUntil, QDateTime::currentSecsSinceEpoch() + 300 * 86400);

    EXPECT_EQ(simCommand({"notes", state.path(), testEmail}),
              "The service holds no notes for " + testEmail + ".");
    awaitTask(client.putFile("12345", "F1", "N1", pass.token));
    awaitTask(client.putNote({"m1",
                              "Garden plans",
                              "x",
                              {"home/garden", "work"},
                              std::nullopt,
                              std::nullopt,
                              false,
                              {{"F1", "photo.png"}, {"F2", "later.txt"}}},
                             "N1", pass.token));
    awaitTask(
        client.putNote({"m2", "Plain", "y", {}, std::nullopt, std::nullopt, false, {}}, "N2", pass.token));
    EXPECT_EQ(simCommand({"notes", state.path(), testEmail}), "N1  Garden plans  #home/garden #work\n"
                                                              "    photo.png  5 bytes\n"
                                                              "    later.txt  not received yet\n"
                                                              "N2  Plain  (no tags)");
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(30000));
}

TEST(CloudSimProgram, HelpNamesEveryCommandAndTheChangeFormat) {
    const QString help = simCommand({"--help"});
    for (const char* part :
         {"serve STATE", "--port N", "--pay-at-once", "code STATE EMAIL", "notes STATE EMAIL",
          "add-change STATE EMAIL JSON", "change-ids", "set-limit", "set-subscription", "fault STATE",
          "clear-faults", "\"note_id\"", "\"kind\"", "\"by\"", "\"replace\""})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
}

} // namespace
