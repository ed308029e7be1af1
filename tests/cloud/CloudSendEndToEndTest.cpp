/*
 * Runs the whole cloud path with the real parts joined up: notes go from a simulated Bear through
 * a sending pass to a simulated service, and changes queued at the service come back through the
 * applying code into Bear. The real Saver records versions along the way, which lets the tests
 * check who is credited with each text. Passes and changes run on the worker queue while the test
 * thread waits for them. The tag lists are plain members read at each pass, so a test changes the
 * choice by assigning to them between passes.
 */
#include "CloudSim.h"
#include "CloudTesting.h"
#include "QueueTask.h"
#include "SimulatedBear.h"
#include "bear/Saver.h"
#include "cloud/BearNoteSource.h"
#include "cloud/CloudApplying.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudSending.h"

#include <QJsonArray>

using namespace quillby;
using namespace quillby::test;

namespace {

const QString email = QStringLiteral("me@example.com");

// The program's parts on a temporary home: the simulated Bear with its tool, a real Saver with the
// program's own clocks and access check, the simulated cloud service, and a worker queue for the passes
// and the AI changes, which never run on the main thread.
struct CloudSendEndToEndTest : SimulatedBear {
    // The members below build on one another in this order: the client needs the service's
    // address, the sending needs source and client, and the applying needs tool and saver. The
    // worker comes after them and is therefore destroyed before the parts its tasks use.
    std::shared_ptr<Saver> saver = Saver::make();
    sim::CloudSim cloud;
    CloudClient client{quickSetup(cloud.base())};
    BearNoteSource source{library};
    CloudSending sending{source, client};
    BearTool tool{15.0};
    CloudApplying applying = applyingWith(tool, saver);
    QString token = cloud.signedIn(email);
    SerialQueue worker{QStringLiteral("cloud sync")};
    QStringList sync = {QStringLiteral("work"), QStringLiteral("home")};
    QStringList exclude;

    // Runs one sending pass on the worker and waits for its tally. The two callbacks say that
    // every caught note is still chosen and ignore the progress.
    SendTally pass() {
        return awaitOnQueue<SendTally>(worker, [this] {
            return sending.sendPass(
                sync, exclude, token, true, [](const CaughtNote&) { return true; }, [](int64_t, int64_t) {});
        });
    }
    // Ids as a set, so comparisons do not depend on the order in which the service keeps its
    // notes.
    std::set<QString> inCloud() {
        std::set<QString> ids;
        for (const auto& [id, body] : cloud.notes(email))
            ids.insert(id);
        return ids;
    }
    // Lists the service's changes and applies each, as a sync run does, into the notes the choice sends.
    std::vector<CloudApplying::Landed> applyChanges() {
        // Taken from Bear at the start of the run with the current tag lists, so an id counts as
        // sent when the choice covers it now, whether or not a pass has uploaded it yet.
        std::set<QString> sent;
        for (const CaughtNote& note : source.catchNotes(sync, exclude))
            sent.insert(note.id);
        const QList<CloudChange> changes =
            awaitOnQueue<QList<CloudChange>>(worker, [this]() -> QCoro::Task<QList<CloudChange>> {
                QCoro::Task<QList<CloudChange>> listing = client.fetchChanges(token);
                co_return co_await std::move(listing);
            });
        // Changes are applied one at a time in the order listed, so a later one sees the text an
        // earlier one left. If one throws, the run ends there and the remaining changes are not
        // tried. Nothing here marks a change done.
        std::vector<CloudApplying::Landed> landed;
        for (const CloudChange& change : changes)
            landed.push_back(worker.sync([&] { return applying.apply(change, sent); }));
        return landed;
    }
    // Blocks until the save is over, so the caller can read the versions on its next line.
    bool saveNow() {
        return worker.sync([this] { return saveNowAndWait(*saver); });
    }
    // Versions come newest first. An empty answer has two meanings, no version at all or a newest
    // version that is the person's own, so save before asking.
    std::optional<QString> lastVersionBy(const QString& id) {
        const auto versions = saver->store()->versionsOfNote(id);
        return versions.empty() ? std::nullopt : versions.front().changedBy;
    }
};

} // namespace

// One story in stages: a first upload, an edit, an exclusion, three changes by an AI, the credit
// for each version, and a last pass that carries the results back up.
TEST_F(CloudSendEndToEndTest, ChosenNotesReachTheCloudAndTheChangesOfAnAILandInBearCredited) {
    const QString plan = sim.createNote(QStringLiteral("# Plan\nMilk and bread\n#work"));
    const QString image = sim.addAttachment(plan, QStringLiteral("map.png"), QByteArray(2000, 'm'));
    const QString trip = sim.createNote(QStringLiteral("# Trip\nTrain at eight\n#work/travel"));
    const QString garden = sim.createNote(QStringLiteral("# Garden\n#home"));
    sim.createNote(QStringLiteral("# Diary\n#private"));
    ASSERT_TRUE(saveNow());

    // Plan, Trip and Garden are sent and Diary is not. Trip has no plain work tag, so choosing
    // work must cover work/travel as well.
    EXPECT_EQ(pass().sent, 3);
    EXPECT_EQ(inCloud(), (std::set<QString>{plan, trip, garden}));
    EXPECT_EQ(cloud.files(email, plan).at(image), QByteArray(2000, 'm'));

    sim.editNote(trip, QStringLiteral("# Trip\nTrain at nine\n#work/travel"));
    EXPECT_EQ(pass().sent, 1);
    EXPECT_EQ(cloud.notes(email).at(trip).value("text").toString(), sim.noteText(trip));

    // The home tag now stands in both lists, and the exclusion wins: Garden leaves the cloud while
    // the other two stay.
    exclude = {QStringLiteral("home")};
    EXPECT_EQ(pass().deleted, 1);
    EXPECT_EQ(inCloud(), (std::set<QString>{plan, trip}));

    cloud.addChange(email, {{"kind", "add"}, {"note_id", plan}, {"text", "Eggs"}, {"by", "Claude"}});
    cloud.addChange(
        email,
        {{"kind", "replace"}, {"note_id", trip}, {"find", "nine"}, {"replace", "ten"}, {"by", "Claude"}});
    // This text to find is nowhere in the note, so the change cannot be made in place. Its result
    // becomes the text of a new note instead, and Trip keeps what the previous change gave it.
    cloud.addChange(email, {{"kind", "replace"},
                            {"note_id", trip},
                            {"find", "no such text"},
                            {"result", "# Trip\nBy bus"},
                            {"by", "Claude"}});
    // The person's typing since the last pass is saved as their own before the AI writes.
    sim.editNote(plan, sim.noteText(plan) + QStringLiteral("\nButter"));
    // The ids known before the changes run; the one note missing from this set afterwards is the
    // duplicate.
    const std::set<QString> before = [&] {
        std::set<QString> ids;
        for (const auto& note : sim.notes())
            ids.insert(note.id);
        return ids;
    }();
    EXPECT_EQ(applyChanges(), (std::vector<CloudApplying::Landed>{CloudApplying::Landed::inPlace,
                                                                  CloudApplying::Landed::inPlace,
                                                                  CloudApplying::Landed::duplicate}));
    // Eggs lands after Butter, which shows that the text was added to the note as it stood and not
    // to the copy last sent.
    EXPECT_TRUE(sim.noteText(plan).endsWith(QStringLiteral("Butter\nEggs")));
    EXPECT_EQ(sim.noteText(trip), QStringLiteral("# Trip\nTrain at ten\n#work/travel"));
    QString duplicate;
    for (const auto& note : sim.notes()) {
        if (!before.contains(note.id))
            duplicate = note.id;
    }
    ASSERT_FALSE(duplicate.isEmpty());
    // The tag is appended to the result, and it is what marks the note as a duplicate for later
    // passes.
    EXPECT_EQ(sim.noteText(duplicate), QStringLiteral("# Trip\nBy bus\n\n#duplicate"));

    ASSERT_TRUE(saveNow());
    const auto planVersions = saver->store()->versionsOfNote(plan);
    // At least three versions are expected: the note as first saved, the person's Butter and
    // Claude's Eggs. Index 0 is the newest, so the person's version sits directly behind the AI's.
    ASSERT_GE(planVersions.size(), 3u);
    EXPECT_EQ(planVersions[0].changedBy, QStringLiteral("Claude"));
    EXPECT_EQ(planVersions[1].changedBy, std::nullopt) << "the person's butter is their own";
    EXPECT_EQ(lastVersionBy(trip), QStringLiteral("Claude"));
    EXPECT_EQ(lastVersionBy(duplicate), QStringLiteral("Claude"));

    // Even with its own tag chosen, the duplicate stays out of the cloud. The same pass does send
    // the plan again, now with the AI's line in it.
    sync.append(QStringLiteral("duplicate"));
    pass();
    EXPECT_EQ(inCloud(), (std::set<QString>{plan, trip}));
    EXPECT_TRUE(cloud.notes(email).at(plan).value("text").toString().endsWith(QStringLiteral("Eggs")));
}

TEST_F(CloudSendEndToEndTest, APersonTypingBeforeAReplaceKeepsTheirTextAndTheirNameOnIt) {
    const QString trip = sim.createNote(QStringLiteral("# Trip\nTrain at nine\n#work"));
    ASSERT_TRUE(saveNow());
    cloud.addChange(
        email,
        {{"kind", "replace"}, {"note_id", trip}, {"find", "nine"}, {"replace", "ten"}, {"by", "Claude"}});
    // Makes an edit arrive in Bear between the moment the replace reads the note and the moment it
    // writes. The replacement was worked out from the older text, so writing it would lose that
    // edit.
    faults({QStringLiteral("edit-between")});
    try {
        applyChanges();
        ADD_FAILURE() << "the replace went over the person's typing";
    } catch (const BearRefusal& refusal) {
        // The refusal crosses from the worker to the test thread as an exception, which is why
        // applyChanges needs no error value.
        EXPECT_EQ(refusal.kind, BearRefusal::Kind::said);
    }
    const QString typed = QStringLiteral("# Trip\nTrain at nine\n#work\nEdited meanwhile.");
    EXPECT_EQ(sim.noteText(trip), typed);
    ASSERT_TRUE(saveNow());
    EXPECT_EQ(lastVersionBy(trip), std::nullopt) << "the typing is the person's own";

    // The next run tries again against what the person typed.
    faults({});
    // The refused change is still listed by the service, so the second run picks it up. It looks
    // for nine in the newer text, and the line typed meanwhile survives.
    EXPECT_EQ(applyChanges(), std::vector{CloudApplying::Landed::inPlace});
    EXPECT_EQ(sim.noteText(trip), QStringLiteral("# Trip\nTrain at ten\n#work\nEdited meanwhile."));
    ASSERT_TRUE(saveNow());
    EXPECT_EQ(lastVersionBy(trip), QStringLiteral("Claude"));
}
