#include "SimulatedBear.h"
#include "bear/RestorerFactory.h"
#include "support/LogCapture.h"

using namespace quillby;
using namespace quillby::test;

namespace {

// Bear's database opened afresh for each change: the Saver's access check opens and closes the database file
// in this process, which drops the locks that a connection held across it relies on.
struct FreshBear {
    QString home;
    QString create(const QString& text) const { return BearSim(home).createNote(text); }
    void edit(const QString& id, const QString& text) const { BearSim(home).editNote(id, text); }
    void trash(const QString& id) const { BearSim(home).trashNote(id); }
    QString text(const QString& id) const { return BearSim(home).noteText(id); }
    bool trashed(const QString& id) const { return BearSim(home).note(id)->trashed; }
};

} // namespace

// The program's own Saver and a Restorer from the factory on one simulated home, Bear's tool included.
TEST(RestorerEndToEndTest, ARestoredVersionIsBearsTextAndTheHistorysNewestVersion) {
    TempHome home;
    installBearApp(home.path(), simProgram);
    const FreshBear bear{home.path()};
    const QString id = bear.create(QStringLiteral("# Letter\nDear Ann,"));
    const auto saver = Saver::make();
    ASSERT_TRUE(saveNowAndWait(*saver));
    bear.edit(id, QStringLiteral("# Letter\nDear Ann, thank you"));
    ASSERT_TRUE(saveNowAndWait(*saver));
    bear.edit(id, QStringLiteral("# Letter\nDear Ann, thank you for the book."));
    ASSERT_TRUE(saveNowAndWait(*saver));
    const auto store = saver->store();
    const std::vector<VersionSummary> before = store->versionsOfNote(id);
    ASSERT_EQ(before.size(), 3u);

    EXPECT_EQ(withRestorer(saver, before.back().id, &Restorer::restore),
              RestoreOutcome::restored(before.front().id, {}));
    EXPECT_EQ(bear.text(id), QStringLiteral("# Letter\nDear Ann,"));
    const std::vector<VersionSummary> after = store->versionsOfNote(id);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(store->versionContent(after.front().id)->text, QStringLiteral("# Letter\nDear Ann,"));

    // Undo restores the version the restore replaced.
    EXPECT_EQ(withRestorer(saver, before.front().id, &Restorer::restore),
              RestoreOutcome::restored(after.front().id, {}));
    EXPECT_EQ(bear.text(id), QStringLiteral("# Letter\nDear Ann, thank you for the book."));

    bear.trash(id);
    ASSERT_TRUE(saveNowAndWait(*saver));
    PutBack back;
    back.noteID = id;
    EXPECT_EQ(withRestorer(saver, store->versionsOfNote(id).front().id, &Restorer::putBack),
              RestoreOutcome::putBack(back));
    EXPECT_FALSE(bear.trashed(id));
}

TEST(RestorerEndToEndTest, AHistoryThatCannotBeOpenedIsLoggedAndBearIsNotAsked) {
    TempHome home;
    // A file where the history's folder should be.
    writeFile(home.file(QStringLiteral("history")), "not a folder");
    SaverSetup setup;
    setup.historyFolder = home.file(QStringLiteral("history"));
    const auto saver = Saver::make(setup);
    LogCapture log;
    EXPECT_EQ(makeRestorer(saver), std::nullopt);
    EXPECT_EQ(
        withRestorer(saver, 1, &Restorer::putBack),
        RestoreOutcome::failed(RestoreFailure::historyUnreadable(QStringLiteral("It could not be opened."))));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("Quillby could not open its history: ")))
        << log.lines().front().toStdString();
}
