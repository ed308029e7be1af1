#include "app/Updates.h"

#include "support/CloudModelFakes.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace quillby {
namespace {

using test::waitFor;

TEST(Updates, AnInstallRunsAtOnceWithoutASyncAndAfterTheSyncOtherwise) {
    Updates updates;
    int installs = 0;
    EXPECT_TRUE(updates.installOnQuit([&] { ++installs; }));
    EXPECT_EQ(installs, 1) << "no cloud model: at once";

    updates.idleCheckSeconds = 0.01;
    int checks = 0;
    updates.syncRunning = [&] { return ++checks < 3; };
    EXPECT_TRUE(updates.installOnQuit([&] { ++installs; }));
    EXPECT_EQ(installs, 1);
    ASSERT_TRUE(waitFor([&] { return installs == 2; })) << "installs: " << installs;
    EXPECT_EQ(checks, 3);
}

TEST(Updates, AnInstallOnQuitWaitsForACloudRunAndGoesAtTheFirstCheckAfterIt) {
    CloudModel::Parts parts = test::offlineCloudParts();
    auto cloud = std::make_shared<test::FakeCloud>();
    auto passes = std::make_shared<test::FakePasses>();
    passes->stored = test::firstPass;
    parts.cloud = cloud;
    parts.passes = passes;
    CloudModel model(std::move(parts));
    test::ModelFixture::readPass(model);
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const test::Started run = test::start([&] { return model.sync(); });
    ASSERT_TRUE(model.running());

    Updates updates;
    updates.idleCheckSeconds = 0.01;
    int checks = 0;
    updates.syncRunning = [&, cloudModel = QPointer<CloudModel>(&model)] {
        ++checks;
        return cloudModel && cloudModel->running();
    };
    int installs = 0;
    EXPECT_TRUE(updates.installOnQuit([&] { ++installs; }));
    EXPECT_TRUE(waitFor([&] { return checks >= 3; })) << "checks: " << checks;
    EXPECT_EQ(installs, 0) << "a run is under way";
    gate->release();
    ASSERT_TRUE(waitFor([&] { return run.done(); })) << "the run never ended";
    const int checksWhenTheRunEnded = checks;
    ASSERT_TRUE(waitFor([&] { return installs == 1; })) << "installs: " << installs;
    EXPECT_LE(checks, checksWhenTheRunEnded + 1);
}

struct CountingController : UpdaterController {
    // Updates owns the controller, so the count lives in the test.
    int* checks;
    explicit CountingController(int* checks) : checks(checks) {}
    void checkForUpdates() override { ++*checks; }
};

TEST(Updates, CheckingBringsTheProgramForwardAndAsksAControllerOnlyWhenThereIsOne) {
    Updates updates;
    int activations = 0;
    updates.activate = [&] { ++activations; };
    updates.checkForUpdates();
    EXPECT_EQ(activations, 1);
    // Without an update framework a small window says where updates come from; a second check shows it again.
    for (int check = 0; check < 2; ++check) {
        updates.checkForUpdates();
        ASSERT_NE(updates.noUpdaterWindow(), nullptr);
        EXPECT_TRUE(updates.noUpdaterWindow()->isVisible());
        EXPECT_TRUE(updates.noUpdaterWindow()->informativeText().contains("your system's package manager"));
        updates.noUpdaterWindow()->hide();
    }
    const QMessageBox* shown = updates.noUpdaterWindow();

    int checks = 0;
    updates.controller = std::make_unique<CountingController>(&checks);
    updates.checkForUpdates();
    EXPECT_EQ(activations, 4);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(&Updates::shared(), &Updates::shared());
    EXPECT_EQ(Updates::shared().controller, nullptr);
}

} // namespace
} // namespace quillby
