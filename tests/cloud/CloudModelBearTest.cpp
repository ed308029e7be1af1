/*
 * Checks that a create from the service leaves exactly one note in Bear, even when Bear's tool
 * makes the note and its answer comes late or is never heard. Each test sets the tool's faults,
 * starts a model, drives its sync runs, and then counts the notes in the simulated Bear and the
 * reports the fake service received. The service, the passes and the settings file belong to the
 * fixture and outlive a model, so a second model goes on from what the first one recorded.
 */
#include "SimulatedBear.h"
#include "cloud/BearNoteSource.h"
#include "support/CloudModelFakes.h"

namespace quillby::test {
namespace {

// The cloud model on the simulated Bear, its database and its tool, with the service a script.
struct ModelOnBearTest : SimulatedBear {
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
    std::shared_ptr<FakePasses> passes = std::make_shared<FakePasses>();
    QTemporaryDir settings;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(settings.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    DrivenSleeps sleeps;
    std::unique_ptr<CloudModel> model;

    ModelOnBearTest() {
        passes->stored = firstPass;
        CloudChange create;
        create.id = 7;
        create.kind = QStringLiteral("create");
        create.text = QStringLiteral("Shopping");
        cloud->changes = {create};
    }
    // A model whose Bear tool waits `patience` seconds for each answer.
    void startModel(double patience) {
        CloudModel::Parts parts = offlineCloudParts();
        parts.cloud = cloud;
        parts.passes = passes;
        parts.defaults = defaults;
        parts.source = std::make_shared<BearNoteSource>(BearLibrary(sim.dataFolder));
        parts.bear = std::make_shared<BearTool>(patience);
        parts.sleep = sleeps.sleep();
        model = std::make_unique<CloudModel>(std::move(parts));
        runUntil([&] { return model->passRead(); });
    }
    void sync() {
        const Started run = start([&] { return model->sync(); });
        // A run may sleep on its way. Ending each sleep as soon as it is seen keeps the run going;
        // left alone, it would never be done.
        runUntil([&] {
            if (sleeps.waiting() > 0)
                sleeps.endNewest();
            return run.done();
        });
    }
    int notesReading(const QString& text) {
        int count = 0;
        for (const auto& note : sim.notes())
            count += sim.noteText(note.id) == text ? 1 : 0;
        return count;
    }
};

TEST_F(ModelOnBearTest, ACreateWhoseToolAnswersLateIsMadeOnceOverManyCycles) {
    faults({QStringLiteral("hang-after:create")});
    startModel(hangingToolWait);
    for (int cycle = 1; cycle <= 4; ++cycle) {
        SCOPED_TRACE(cycle);
        sync();
        EXPECT_EQ(notesReading(QStringLiteral("Shopping")), 1);
    }
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
}

TEST_F(ModelOnBearTest, ACreateWrittenWhenTheProgramEndedIsNotMadeAgain) {
    // Bear made the note, and the program ends before its tool answered.
    faults({QStringLiteral("hang-after:create")});
    startModel(2);
    const Started run = start([&] { return model->sync(); });
    // Waits on the note in Bear and not on the run, so the model is destroyed while the tool still
    // owes its answer.
    runUntil([&] { return notesReading(QStringLiteral("Shopping")) == 1; });
    model.reset();
    // The hanging tool must be gone before the faults are lifted, so that nothing of the first try
    // overlaps the second model.
    runUntil([] { return runningChildren().empty(); });
    faults({});

    startModel(5);
    sync();
    sync();
    EXPECT_EQ(notesReading(QStringLiteral("Shopping")), 1);
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
}

} // namespace
} // namespace quillby::test
