#include "app/Updates.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quillby {
namespace {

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
    QTRY_COMPARE(installs, 2);
    EXPECT_EQ(checks, 3);
}

struct CountingController : UpdaterController {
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

    int checks = 0;
    updates.controller = std::make_unique<CountingController>(&checks);
    updates.checkForUpdates();
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(&Updates::shared(), &Updates::shared());
    EXPECT_EQ(Updates::shared().controller, nullptr);
}

} // namespace
} // namespace quillby
