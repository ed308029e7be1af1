// Cloud sync with the real pieces: the main-window keeper and its Saver, the simulated cloud service on
// loopback, the simulated Bear and its tool, and the sign-in pass in a test Secret Service.
#include "CloudSim.h"
#include "CloudTesting.h"
#include "SimulatedBear.h"
#include "app/AppWindows.h"
#include "bear/Saver.h"
#include "cloud/BearNoteSource.h"
#include "cloud/KeychainPass.h"
#include "platform/BearPaths.h"
#include "store/HistoryStore.h"
#include "support/CloudModelFakes.h"

#include <QFuture>
#include <QJsonArray>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <httplib.h>

namespace quillby::test {
namespace {

const QString email = QStringLiteral("ada@example.com");

bool keyringUnlocked() {
    return qgetenv("QUILLBY_TEST_KEYRING") == "unlocked";
}

// The order of the members is also the order of their lifetimes: windows comes after the cloud,
// the Saver, the sleeps and the pass, and so is destroyed before them. makeSaver() can run as an
// initializer because the base class, with its library, is already built.
struct CloudSyncEndToEnd : SimulatedBear {
    sim::CloudSim cloud;
    std::shared_ptr<Saver> saver = makeSaver();
    std::shared_ptr<BearTool> tool = std::make_shared<BearTool>(15);
    QTemporaryDir settingsFolder;
    DrivenSleeps sleeps;
    // A fresh UUID in the name keeps runs that share a keyring from finding each other's pass.
    std::shared_ptr<KeychainPass> passes = std::make_shared<KeychainPass>(
        QStringLiteral("quillby.test.") + QUuid::createUuid().toString(QUuid::Id128));
    std::unique_ptr<AppWindows> windows;
    // Owned by windows. Stays null until SetUp() has built that, and so throughout a skipped test.
    CloudModel* model = nullptr;

    std::shared_ptr<Saver> makeSaver() {
        SaverSetup setup;
        setup.bear = library;
        setup.check = [] { return BearAccess::ready(0); };
        // A fixed answer of 1,099,511,627,776, whatever the real disk has free. The cast comes
        // before the shift because 1 << 40 does not fit a 32-bit int.
        setup.capacity = [](const QString&) { return std::optional<uint64_t>(uint64_t(1) << 40); };
        return Saver::make(std::move(setup));
    }

    void SetUp() override {
        // GTEST_SKIP() returns from SetUp(), so neither windows nor model is made and the test
        // body does not run.
        if (!keyringUnlocked())
            GTEST_SKIP() << "needs the unlocked keyring of tests/cloud/with-keyring.sh";
        CloudModel::Parts parts;
        parts.base = QUrl(cloud.base());
        parts.cloud = std::make_shared<CloudClient>(quickSetup(cloud.base()));
        parts.passes = passes;
        parts.device = QStringLiteral("desk");
        parts.source = std::make_shared<BearNoteSource>(library);
        parts.defaults = std::make_shared<QSettings>(settingsFolder.filePath(QStringLiteral("settings.ini")),
                                                     QSettings::IniFormat);
        parts.bear = tool;
        // The person's browser: visiting the payment page pays.
        parts.open = [](QUrl address) {
            // Runs inside the call that opens the page, so the payment has reached the cloud by
            // the time this returns. A failed visit fails the test, though the caller is told true
            // either way.
            httplib::Client browser(address.host().toStdString(), address.port());
            const auto visited = browser.Get(address.path().toStdString());
            EXPECT_TRUE(visited && visited->status == 200);
            return true;
        };
        parts.sleep = sleeps.sleep();
        // The keeper makes the one cloud model and hands it its hooks into the Saver.
        windows = std::make_unique<AppWindows>(
            saver, [] {}, nullptr, std::move(parts));
        model = &windows->app().cloud();
    }
    void TearDown() override {
        // GoogleTest calls TearDown() after a skipped SetUp() too; the check keeps such a run away
        // from the keyring.
        if (keyringUnlocked())
            passes->forget();
    }

    // Holds up the test body but keeps running until the task is done, so model calls can be
    // written one after another.
    template <typename Make> void await(Make make) {
        const Started started = start(std::move(make));
        runUntil([&] { return started.done(); });
    }
    // Ends the wait of the repeating task, and the settle pause of a run, and runs until the next wait.
    void tick() {
        // Needs the repeating task to be waiting already. Ending that wait starts a run; if the
        // run pauses for model->settle, the pause is ended as soon as it is seen. The tick is over
        // when a single wait of five seconds is left, which is the repeating task back at rest.
        sleeps.end();
        runUntil([&] {
            if (sleeps.waiting() > 0 && sleeps.newest() == model->settle)
                sleeps.endNewest();
            return sleeps.waiting() == 1 && sleeps.newest() == std::chrono::seconds(5);
        });
    }
    // Off the main thread, as every caller of it must be.
    bool saveNow() {
        // The lambda copies the shared pointer, so the Saver lives as long as the pool thread uses
        // it. runUntil() waits for the end first, so result() does not block.
        QFuture<bool> saved = QtConcurrent::run([saver = saver] { return saveNowAndWait(*saver); });
        runUntil([&] { return saved.isFinished(); });
        return saved.result();
    }
};

TEST_F(CloudSyncEndToEnd, SignInPayMarkSendAndTakeAnAIChangeBackIntoBear) {
    // Two notes with different tags: marking "work" must catch this one and leave the diary alone.
    const QString plans = sim.createNote(QStringLiteral("Plans\nMilk and bread\n#work"));
    sim.createNote(QStringLiteral("Diary\n#home"));
    ASSERT_TRUE(saveNow());

    await([&] { return model->sendCode(email); });
    const std::optional<QString> code = cloud.lastCode(email);
    ASSERT_TRUE(code);
    // Typed with a space after the third character, as a person might: "abcdef" goes in as "abc
    // def" and must still be accepted.
    await([&] { return model->signIn(code->left(3) + u' ' + code->mid(3)); });
    ASSERT_EQ(model->step(), CloudModel::Step::signedIn(email));
    ASSERT_EQ(model->problem(), std::nullopt);
    const QString token = model->storedPass()->token;

    await([&] { return model->subscribe(CloudPlan::monthly, token); });
    // Still waiting although the cloud already has the subscription as active: the model learns of
    // the payment with the first tick below.
    EXPECT_TRUE(model->waitingToPay());
    ASSERT_TRUE(cloud.subscription(email) && cloud.subscription(email)->active);

    await([&] { return model->setMark(QStringLiteral("work"), CloudMark::sync); });
    ASSERT_EQ(model->caught().size(), 1u);
    EXPECT_EQ(model->tags(), (QStringList{QStringLiteral("home"), QStringLiteral("work")}));

    model->startRepeating();
    // The first wait must exist before tick() is called, since tick() begins by ending it.
    runUntil([&] { return sleeps.waiting() == 1; });
    tick(); // the light tick sees the payment through and runs in full
    EXPECT_FALSE(model->waitingToPay());
    const auto stored = cloud.notes(email);
    // One of the two notes was sent, the one under the marked tag.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at(plans).value(QStringLiteral("mark")).toString(), model->caught().front().mark);
    EXPECT_EQ(cloud.tagLists(email),
              (QJsonObject{{QStringLiteral("sync"), QJsonArray{QStringLiteral("work")}},
                           {QStringLiteral("exclude"), QJsonArray{}}}));
    ASSERT_TRUE(model->storage());
    EXPECT_EQ(model->syncProblem(), std::nullopt);

    cloud.addChange(email, {{QStringLiteral("note_id"), plans},
                            {QStringLiteral("kind"), QStringLiteral("add")},
                            {QStringLiteral("text"), QStringLiteral("Eggs too")},
                            {QStringLiteral("by"), QStringLiteral("Claudia")}});
    tick(); // the light tick finds the change
    EXPECT_TRUE(sim.noteText(plans).contains(QStringLiteral("Eggs too")));
    EXPECT_TRUE(model->appliedChanges().empty()) << "reported done";
    EXPECT_EQ(model->syncProblem(), std::nullopt);
    // The note went again as Bear saved it.
    EXPECT_TRUE(cloud.notes(email)
                    .at(plans)
                    .value(QStringLiteral("text"))
                    .toString()
                    .contains(QStringLiteral("Eggs too")));

    // The changed text becomes a version through a save pass. With the one saved at the start that
    // makes two, and the front one, credited to Claudia, is the newer.
    ASSERT_TRUE(saveNow());
    const std::vector<VersionSummary> versions = saver->store()->versionsOfNote(plans);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.front().changedBy, QStringLiteral("Claudia"));
}

} // namespace
} // namespace quillby::test
