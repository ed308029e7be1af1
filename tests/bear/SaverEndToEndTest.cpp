#include "SaverFixture.h"

#include <QElapsedTimer>
#include <QFile>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = SavingState::Kind;

// A real Saver with the program's own clocks and access check, on a temporary home with the simulated
// Bear installed.
TEST(SaverEndToEndTest, FollowsBearByItself) {
    TempHome home;
    writeFile(home.file(QStringLiteral("Applications/Bear.app/Contents/Info.plist")),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>net.shinyfrog.bear</string></dict></plist>");
    BearSim sim(home.path());
    const auto ids = sim.seed(SeedOptions{
        .count = 12, .attachmentShare = 0.25, .lockedShare = 0.1, .textBytes = 500, .attachmentBytes = 2000});

    auto saver = Saver::make();
    std::vector<SavingState> states;
    QObject::connect(saver.get(), &Saver::stateChanged,
                     [&](const SavingState& state) { states.push_back(state); });
    saver->start();

    ASSERT_TRUE(waitFor([&] { return saver->state().is(Kind::saving); }, 30000))
        << testing::PrintToString(saver->state());
    ASSERT_GE(states.size(), 13u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(states[i], SavingState::firstSave(int64_t(i + 1), 12));
    EXPECT_EQ(states[12].heldBack, 0);
    const auto store = saver->store();
    EXPECT_EQ(store->savedMarks().size(), 12u);

    // The folder watch saves a change within a few seconds; the bound only has to stay clear of the
    // 60-second fallback pass, so that a busy machine (sanitizers, a parallel suite) cannot fail it.
    const auto within = [](const std::function<bool()>& condition) {
        QElapsedTimer elapsed;
        elapsed.start();
        const bool met = waitFor(condition, 30000);
        EXPECT_LT(elapsed.elapsed(), 30000)
            << "a change should be saved by the folder watch, not the fallback";
        return met;
    };

    sim.editNote(ids[0], QStringLiteral("Edited in Bear\nwith a second line"));
    EXPECT_TRUE(within([&] { return store->versionsOfNote(ids[0]).size() == 2; }));
    EXPECT_EQ(store->versionsOfNote(ids[0]).front().title, QStringLiteral("Edited in Bear"));

    sim.trashNote(ids[1]);
    EXPECT_TRUE(within([&] { return store->noteSummary(ids[1])->trashed; }));
    EXPECT_FALSE(store->noteSummary(ids[1])->gone);

    sim.deleteNote(ids[2]);
    EXPECT_TRUE(within([&] { return store->noteSummary(ids[2])->gone.has_value(); }));

    // A history file put in place of the open one is opened at the next tick and brought level.
    QFile::remove(store->databasePath());
    HistoryStore::open(store->folder);
    EXPECT_TRUE(within([&] {
        const auto current = saver->openHistory();
        return current && current != store && current->savedMarks().size() == 11 &&
               saver->state().is(Kind::saving);
    }));
}

} // namespace
