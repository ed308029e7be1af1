/*
 * Pins down when the cloud model starts a sync cycle, in what order a cycle works, and what it
 * publishes and records when a step fails or the account changes meanwhile. A cycle reads Bear,
 * asks for the subscription, brings the service's changes into Bear and then turns to the notes to
 * send. Tests that need a moment inside a run hold one request at a gate, start the run,
 * interfere, release the gate and wait for the run to be done. Models built from the same parts
 * share the fake service, the passes and the settings, so a later model sees what an earlier one
 * stored.
 */
#include "SyncFixture.h"
#include "bear/BearLibrary.h"
#include "cloud/BearNoteSource.h"
#include "cloud/CloudApplying.h"
#include "store/SQLiteError.h"

#include <sqlite3.h>

namespace quillby::test {
namespace {

using Step = CloudModel::Step;

struct SyncTest : SyncFixture {};

TEST_F(SyncTest, SignedOutOrWithoutAPassNothingIsAskedNorIsTheStoreTouched) {
    // The pass is still in the store here; the step alone has to keep both calls quiet.
    model->setStep(Step::signedOut());
    const int reads = passes->reads;
    sync();
    await([&] { return model->checkForChanges(); });

    passes->stored.reset();
    CloudModel withoutPass(parts());
    readPass(withoutPass);
    // Sets the step by hand, which gives a model that counts as signed in but holds no pass. Its
    // calls must end without a request and without reading the store again.
    withoutPass.setStep(Step::signedIn(firstPass.email));
    await([&] { return withoutPass.sync(); });
    await([&] { return withoutPass.checkForChanges(); });
    EXPECT_TRUE(cloud->requests().isEmpty());
    EXPECT_EQ(source->reads(), 0);
    EXPECT_EQ(passes->reads, reads + 1) << "read once, when the model was built";
}

TEST_F(SyncTest, TheTaskSyncsAtLaunchThenEveryThirtySecondsAndChecksBetween) {
    model->startRepeating();
    // The second call must not start a second loop. Two loops would leave two sleeps waiting,
    // which the count at the end would show.
    model->startRepeating();
    runUntil([&] { return sleeps.waiting() == 1; });
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 1);
    for (int elapsed = 5; elapsed <= 60; elapsed += 5) {
        SCOPED_TRACE(elapsed);
        EXPECT_EQ(sleeps.next(), std::chrono::seconds(5));
        cloud->clear();
        tick();
        // Of the twelve ticks, those at 30 and 60 seconds are full runs. The other ten only ask
        // for changes, so their first request is fetchChanges and the subscription is not asked
        // for.
        const bool full = elapsed % 30 == 0;
        EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), full ? 1 : 0);
        EXPECT_EQ(cloud->requests().first(),
                  full ? QStringLiteral("fetchSubscription") : QStringLiteral("fetchChanges"));
    }
    EXPECT_EQ(sleeps.waiting(), 1u) << "started once";
    EXPECT_EQ(passes->reads, 1) << "the pass is read once, when the model is built";
}

// A store that cannot tell whether a pass is kept leaves the model signed out with the sentence, asks the
// store again only with the full runs, and goes on once it can tell.
struct CannotTellTest : SyncFixture {
    void check(const QString& sentence) {
        // A second model is needed because the pass is read when a model is built, and the
        // fixture's own model was built before the store was set to fail.
        CloudModel later(parts());
        readPass(later);
        EXPECT_EQ(later.step(), Step::signedOut());
        EXPECT_EQ(later.problem(), sentence);
        later.startRepeating();
        runUntil([&] { return sleeps.waiting() == 1; });
        const int reads = passes->reads;
        // Five light ticks, at 5 to 25 seconds. The tick after them, at 30, is the full run that
        // asks the store again.
        for (int elapsed = 5; elapsed < 30; elapsed += 5)
            tick();
        EXPECT_EQ(passes->reads, reads) << "the light ticks leave the store alone";
        EXPECT_TRUE(cloud->requests().isEmpty());

        // Both causes are lifted whichever of them the test had set, so one check serves a silent
        // store as well as a locked or missing keyring.
        passes->silent = false;
        passes->keyring = CouldNotKeepPass::Keyring::open;
        tick();
        runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
        EXPECT_EQ(later.step(), Step::signedIn(firstPass.email));
        EXPECT_EQ(later.problem(), std::nullopt);
    }
};

TEST_F(CannotTellTest, AStoreThatDoesNotAnswer) {
    passes->silent = true;
    check(CloudModel::keyringSilentReadText);
}

TEST_F(CannotTellTest, ALockedKeyring) {
    passes->keyring = CouldNotKeepPass::Keyring::locked;
    check(CloudModel::keyringLockedText);
}

TEST_F(CannotTellTest, NoDefaultKeyring) {
    passes->keyring = CouldNotKeepPass::Keyring::missing;
    check(CloudModel::keyringMissingText);
}

TEST_F(SyncTest, TheNextWaitBeginsOnlyWhenTheTickEnded) {
    model->startRepeating();
    // The launch run has already asked for changes once, so the second fetchChanges below is the
    // light tick's own.
    runUntil([&] { return sleeps.waiting() == 1; });
    const auto gate = cloud->hold(QStringLiteral("fetchChanges"));
    sleeps.end();
    runUntil([&] { return cloud->count(QStringLiteral("fetchChanges")) == 2; });
    // The tick is still held at its request. A loop that slept by the clock, without waiting for
    // the tick to end, would show a sleep here.
    EXPECT_EQ(sleeps.waiting(), 0u);
    gate->release();
    runUntil([&] { return sleeps.waiting() == 1; });
}

TEST_F(SyncTest, AnyNumberOfCallsDuringACycleGiveExactlyOneMore) {
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    EXPECT_TRUE(model->running());
    // Each of these calls returns at once, because a cycle is under way: it only leaves word that
    // one more is wanted. Three calls during the first cycle therefore give two cycles in all, not
    // four.
    for (int call = 0; call < 3; ++call) {
        const Started again = start([&] { return model->sync(); });
        EXPECT_TRUE(again.done());
    }
    gate->release();
    runUntil([&] { return run.done(); });
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 2);
    EXPECT_EQ(source->reads(), 2);
    EXPECT_FALSE(model->running());
}

TEST_F(SyncTest, AFailedCycleAskedAgainStartsTheNextAtOnce) {
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::unreachable()));
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    // Asked while the first cycle is held, so the wish for another cycle is already there when the
    // first one fails.
    start([&] { return model->sync(); });
    cloud->heal(QStringLiteral("fetchSubscription"));
    cloud->fail(QStringLiteral("fetchNotes"),
                std::make_exception_ptr(CloudRefusal::said(QStringLiteral("no"))));
    gate->release();
    runUntil([&] { return run.done(); });
    // Two readings of Bear mean two cycles. The test ended no sleep and sent no tick between them,
    // so the second cycle followed within the same run.
    EXPECT_EQ(source->reads(), 2);
    EXPECT_EQ(model->syncProblem(), QStringLiteral("no"));
}

// The published values that the sync run writes, and which of them differ from an earlier moment.
struct Published {
    QStringList tags;
    // Only the number of caught notes is kept, so a reading that swaps notes for as many others
    // does not count as a change.
    size_t caught = 0;
    std::optional<CloudSubscription> subscription;
    bool known = false;
    std::optional<CloudModel::Sending> sending;
    std::optional<CloudModel::Storage> storage;
    int64_t waiting = 0;
    std::optional<QString> syncProblem;

    // The values are filled in by position, so their order here must stay the order of the fields
    // above.
    static Published of(const CloudModel& model) {
        return {model.tags(),    model.caught().size(), model.subscription(), model.subscriptionKnown(),
                model.sending(), model.storage(),       model.waiting(),      model.syncProblem()};
    }
    // Names come out in the fixed order of the checks below. When one signal carries several new
    // values, their order in the result is that of this list, not the order in which the model set
    // them.
    QStringList changesFrom(const Published& was) const {
        QStringList names;
        const auto add = [&](bool differs, const char* name) {
            if (differs)
                names.append(QString::fromLatin1(name));
        };
        add(tags != was.tags, "tags");
        add(caught != was.caught, "caught");
        add(subscription != was.subscription, "subscription");
        add(known != was.known, "subscriptionKnown");
        add(sending != was.sending, "sending");
        add(storage != was.storage, "storage");
        add(waiting != was.waiting, "waiting");
        add(syncProblem != was.syncProblem, "syncProblem");
        return names;
    }
};

TEST_F(SyncTest, ACycleThatSucceedsPublishesInItsOrder) {
    // A failed reading first puts a sentence in the problem line. Without it the line would be
    // empty before and after the cycle, and its clearing could not be seen.
    source->fail(std::make_exception_ptr(SQLiteError{SQLITE_BUSY, QStringLiteral("database is locked")}));
    await([&] { return model->refresh(); });
    ASSERT_EQ(model->syncProblem(), CloudModel::readBearText);
    source->fail(nullptr);
    source->set({work}, {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("B"))});
    // With nothing held by the service, both notes have to be sent, which makes the progress
    // appear.
    cloud->holding.notes.clear();

    Published was = Published::of(*model);
    QStringList order;
    QObject::connect(model.get(), &CloudModel::changed, [&] {
        const Published now = Published::of(*model);
        for (const QString& name : now.changesFrom(was)) {
            // Repeats in a row are folded into one entry, so progress that moves through several
            // figures is listed once as "sending".
            if (order.isEmpty() || order.last() != name)
                order.append(name);
        }
        was = now;
    });
    sync();
    // The problem line comes last: the old sentence stays until the cycle has got through.
    // "waiting" is missing because no signal showed it with another value.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("tags"), QStringLiteral("caught"), QStringLiteral("subscription"),
                           QStringLiteral("subscriptionKnown"), QStringLiteral("sending"),
                           QStringLiteral("storage"), QStringLiteral("syncProblem")}));
    EXPECT_EQ(model->sending(), std::nullopt);
    EXPECT_EQ(model->syncProblem(), std::nullopt);
    EXPECT_EQ(cloud->count(QStringLiteral("putNote")), 2);
}

TEST_F(SyncTest, WithoutAnActiveSubscriptionChangesStillReachBearAndAreReportedDone) {
    cloud->subscription->active = false;
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    cloud->holding.notes.clear();
    sync();
    EXPECT_EQ(cloud->count(QStringLiteral("putTagLists")), 0);
    EXPECT_EQ(cloud->count(QStringLiteral("putNote")), 0);
    // The service's notes are still listed, although neither tag lists nor notes are sent.
    EXPECT_EQ(cloud->count(QStringLiteral("fetchNotes")), 1);
    EXPECT_EQ(bear->writes(), QStringList{QStringLiteral("append A more")});
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
    EXPECT_TRUE(model->appliedChanges().empty());
}

TEST_F(SyncTest, AChangeAlreadyAppliedIsNotWrittenAgainButReportedDone) {
    // Stands for an earlier run that wrote change 7 into Bear but did not get its report through.
    model->storeApplied({7});
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return sleeps.waiting() == 1; });
    // With an applied change on record, the run waits 1.5 seconds and reads Bear a second time,
    // even though this run wrote nothing itself. The test starts the run by hand so that it can
    // look at this sleep before ending it.
    EXPECT_EQ(sleeps.next(), std::chrono::milliseconds(1500));
    sleeps.end();
    runUntil([&] { return run.done(); });
    EXPECT_TRUE(bear->writes().isEmpty());
    EXPECT_EQ(source->reads(), 2);
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
    EXPECT_TRUE(model->appliedChanges().empty());
}

struct ApplyFailure {
    const char* name;
    // Whether the history can be saved before every change. False lets the first save through and
    // makes the later ones fail.
    bool saves;
    QString sentence;
};

TEST_F(SyncTest, AChangeThatFailsStaysForALaterRunAndEndsTheCycle) {
    const std::vector<ApplyFailure> cases = {
        {"Bear refuses", true, bearText},
        {"the history is not saving", false,
         QStringLiteral("A change from your AI is waiting, because Quillby's history is not saving.")},
    };
    source->set({work}, {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("B")),
                         caughtNote(3, QStringLiteral("C"))});
    cloud->changes = {addChange(1, QStringLiteral("A")), addChange(2, QStringLiteral("B")),
                      addChange(3, QStringLiteral("C"))};
    for (const ApplyFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one model, so the applied ids and the request log are emptied before
        // each.
        model->storeApplied({});
        cloud->clear();
        bear->refuse(QStringLiteral("B"));
        bool firstSaved = false;
        model->saveFirst = [&, saves = c.saves] {
            // With saves false, the first call answers true and the next false: change 1 is
            // written, and change 2 stops for want of a saved history. With saves true, change 2
            // gets as far as Bear, which refuses it.
            const bool answer = saves || !firstSaved;
            firstSaved = true;
            return answer;
        };
        sync();
        // Change 1 is recorded as soon as it is in Bear, so the later failure does not lose it.
        // Change 3 is not tried, since the failing change 2 ends the cycle.
        EXPECT_EQ(model->appliedChanges(), std::set<qint64>{1});
        EXPECT_EQ(model->syncProblem(), c.sentence);
        // The cycle ended before any report and before the sending, so id 1 waits in the record
        // for a later run.
        EXPECT_FALSE(cloud->requests().join(u',').contains(QStringLiteral("markDone")));
        EXPECT_EQ(cloud->count(QStringLiteral("fetchNotes")), 0);
    }
}

TEST_F(SyncTest, AFailedReportKeepsItsIdAndTheOldFigures) {
    // A first run that gets through gives the storage figures that must survive the failed one.
    sync();
    const auto storage = model->storage();
    model->storeApplied({1, 2});
    // The service still lists both, so both are reported.
    cloud->changes = {addChange(1, QStringLiteral("A")), addChange(2, QStringLiteral("B"))};
    cloud->fail(QStringLiteral("markDone 2"), std::make_exception_ptr(CloudRefusal::unreachable()));
    // A figure unlike the earlier one, so publishing the new figures after the failed report would
    // show below.
    cloud->holding.used = 999;
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return sleeps.waiting() == 1; });
    sleeps.end();
    runUntil([&] { return run.done(); });
    // Reports stand for themselves: id 1 leaves the record once its report got through, and id 2
    // stays because its own did not.
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 1")), 1);
    EXPECT_EQ(model->appliedChanges(), std::set<qint64>{2});
    EXPECT_EQ(model->storage(), storage);
}

TEST_F(SyncTest, AnAppliedIdStaysUntilTheServiceTookItsReportEvenWhenNotListed) {
    // A listing that lacks the change, and a report that does not get through.
    model->storeApplied({7});
    cloud->fail(QStringLiteral("markDone 7"), std::make_exception_ptr(CloudRefusal::unreachable()));
    sync();
    EXPECT_EQ(model->appliedChanges(), std::set<qint64>{7});

    cloud->heal(QStringLiteral("markDone 7"));
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    sync();
    EXPECT_TRUE(bear->writes().isEmpty()) << "written into Bear a second time";
    // Both runs reported the change, and the count includes the report that failed. The first of
    // them was made although the listing lacked the change.
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 2);
    EXPECT_TRUE(model->appliedChanges().empty());
}

struct ReportRefusal {
    const char* name;
    CloudRefusal refusal;
    // The applied ids left on record after two runs that met the refusal.
    std::set<qint64> kept;
    std::optional<QString> problem;
};

TEST_F(SyncTest, AReportOfAChangeTheServiceNoLongerKnowsCountsAsDone) {
    // A 404 says that the service has no such change, so there is nothing left to report and the
    // id is dropped without a problem. A 409 leaves the matter open: the id is kept for another
    // try, and the service's sentence is shown.
    const std::vector<ReportRefusal> cases = {
        {"not found", CloudRefusal::said(QStringLiteral("No such change."), 404), {}, std::nullopt},
        {"another refusal",
         CloudRefusal::said(QStringLiteral("Not now."), 409),
         {7},
         QStringLiteral("Not now.")},
    };
    for (const ReportRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        model->storeApplied({7});
        cloud->fail(QStringLiteral("markDone 7"), std::make_exception_ptr(c.refusal));
        sync();
        // The second run shows that the outcome lasts: a dropped id brings no problem back, and a
        // kept one is still there.
        sync();
        EXPECT_EQ(model->appliedChanges(), c.kept);
        EXPECT_EQ(model->syncProblem(), c.problem);
    }
}

struct AppliedCase {
    const char* name;
    QVariant stored;
    // None: the record cannot be read, which is not the same as empty.
    std::optional<std::set<qint64>> ids;
};

TEST_F(SyncTest, AppliedChangesReadNumbersAndTheirTextAndNothingElse) {
    // 2^53 + 1 is 9007199254740993, the first whole number that a double cannot hold. Read by way
    // of a double it would become 9007199254740992, the id of another change.
    const qint64 beyondDoubles = (qint64(1) << 53) + 1;
    const std::vector<AppliedCase> cases = {
        {"missing", QVariant(), std::set<qint64>{}},
        {"numbers", QVariantList{qint64(3), 4}, std::set<qint64>{3, 4}},
        {"texts, exact beyond doubles", QStringList{QStringLiteral("9007199254740993"), QStringLiteral("5")},
         std::set<qint64>{beyondDoubles, 5}},
        {"one text", QStringLiteral("12"), std::set<qint64>{12}},
        {"a word among numbers", QVariantList{qint64(3), QStringLiteral("x")}, std::nullopt},
        {"a fraction", QStringList{QStringLiteral("1.5")}, std::nullopt},
        {"a map", QVariantMap{{QStringLiteral("a"), 1}}, std::nullopt},
    };
    // Built once, before any value is set: the record is read from the settings at each call, not
    // kept from the start.
    const CloudChangeRecords records(defaults, firstPass.email);
    for (const AppliedCase& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setValue(CloudChangeRecords::keyFor(firstPass.email, CloudChangeRecords::appliedRecord),
                           c.stored);
        EXPECT_EQ(records.applied(), c.ids);
    }
    // A single id is tried as well as a list, because one id may be stored as one value and still
    // has to be read as a set of one.
    for (const std::set<qint64>& ids :
         {std::set<qint64>{beyondDoubles}, std::set<qint64>{1, beyondDoubles}}) {
        model->storeApplied(ids);
        // The ids are read by a new model on the same settings, so what is compared has been
        // through the store and is not the first model's memory.
        const CloudModel reread(parts());
        readPass(reread);
        EXPECT_EQ(reread.appliedChanges(), ids);
    }
}

TEST_F(SyncTest, FailedNotesAreCountedInTheProblemLine) {
    // The order matters. One failure checks the singular, twelve the plural and that the first
    // failure does not stop the other notes, and the run without failures comes last to show that
    // the sentence goes away again.
    const std::vector<std::pair<int, std::optional<QString>>> cases = {
        {1, QStringLiteral("1 note could not be sent.")},
        {12, QStringLiteral("12 notes could not be sent.")},
        {0, std::nullopt},
    };
    cloud->holding.notes.clear();
    for (const auto& [failed, sentence] : cases) {
        SCOPED_TRACE(failed);
        std::vector<CaughtNote> notes;
        // Even with no failure expected there is one note, so the last run has something to send
        // and does not pass merely for having no work.
        for (int key = 1; key <= std::max(failed, 1); ++key)
            notes.push_back(caughtNote(key, QStringLiteral("N%1").arg(key)));
        source->set({work}, notes);
        if (failed > 0)
            cloud->fail(QStringLiteral("putNote"),
                        std::make_exception_ptr(CloudRefusal::said(QStringLiteral("no"))));
        else
            cloud->heal(QStringLiteral("putNote"));
        sync();
        EXPECT_EQ(model->syncProblem(), sentence);
    }
}

struct MarkCase {
    const char* name;
    CloudChoice before;
    QString tag;
    std::optional<CloudMark> mark;
    CloudChoice after;
    // Whether setMark itself starts a run. The table has it do so where notes may stop being
    // chosen; a tag newly marked for sync only adds notes and starts none.
    bool runs;
};

TEST_F(SyncTest, SetMarkStoresTheChoiceAndRunsWhenNotesMayLeave) {
    const QString Work = QStringLiteral("Work");
    const QString home = QStringLiteral("home");
    // Tags are compared without regard to case, and a tag holds one mark at a time: marking "work"
    // replaces "Work" instead of adding a second entry, and moving "home" from excluded to sync
    // takes it off the excluded list.
    const std::vector<MarkCase> cases = {
        {"a sync tag in another case", {{Work}, {}}, work, CloudMark::sync, {{work}, {}}, true},
        {"a new sync tag", {{home}, {}}, work, CloudMark::sync, {{home, work}, {}}, false},
        {"a sync tag cleared", {{work, home}, {}}, Work, std::nullopt, {{home}, {}}, true},
        {"excluded", {{work}, {}}, home, CloudMark::exclude, {{work}, {home}}, true},
        {"from excluded to sync", {{}, {home}}, home, CloudMark::sync, {{home}, {}}, false},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        await([&] { return model->storeChoice(c.before, false); });
        // Cleared after the starting choice is stored, so that only what setMark asks for is
        // counted.
        cloud->clear();
        await([&] { return model->setMark(c.tag, c.mark); });
        EXPECT_EQ(model->choice(), c.after);
        // Read back from the settings: the choice must be stored by the time setMark is done, not
        // just held in the model.
        EXPECT_EQ(CloudChoice::fromJSON(defaults->value(QStringLiteral("cloudChoice")).toByteArray()),
                  c.after);
        EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), c.runs ? 1 : 0);
    }
}

TEST_F(SyncTest, AReadingForAnOlderChoicePublishesItsTagsButNotItsNotes) {
    source->set(
        {work, QStringLiteral("home")},
        {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("H"), {QStringLiteral("home")})});
    // Holds both readings, so the choice changes while the first one, begun for the old choice, is
    // still out.
    const auto gate = source->holdReads();
    std::vector<QString> caughtFirst;
    QObject::connect(model.get(), &CloudModel::changed, [&] {
        // Gathers the notes shown at every signal, not just at the end, so that note A would be
        // noticed even if it were shown for a moment and then replaced.
        for (const CaughtNote& note : model->caught())
            caughtFirst.push_back(note.id);
    });
    const Started older = start([&] { return model->refresh(); });
    const Started newer = start([&] {
        return model->storeChoice(CloudChoice{{QStringLiteral("home")}, {}}, false);
    });
    gate->release();
    runUntil([&] { return older.done() && newer.done(); });
    EXPECT_EQ(model->tags(), (QStringList{work, QStringLiteral("home")}));
    // Note A belongs to the old choice, so the older reading must not show it. The tags do not
    // depend on the choice and may come from either reading.
    EXPECT_EQ(caughtFirst, std::vector<QString>{QStringLiteral("H")});
}

TEST_F(SyncTest, AFailedReadingKeepsTheLastGoodOne) {
    await([&] { return model->refresh(); });
    ASSERT_EQ(model->caught().size(), 1u);
    // An empty folder, used further down as a Bear library that has no database in it.
    QTemporaryDir noBear;
    source->fail(std::make_exception_ptr(SQLiteError{SQLITE_BUSY, QStringLiteral("database is locked")}));
    await([&] { return model->refresh(); });
    EXPECT_EQ(model->syncProblem(), CloudModel::readBearText);
    EXPECT_EQ(model->caught().size(), 1u);
    EXPECT_EQ(model->tags(), QStringList{work});

    // Bear's database where there is none, read for real.
    CloudModel::Parts missing = parts();
    missing.source = std::make_shared<BearNoteSource>(BearLibrary(noBear.path()));
    CloudModel elsewhere(std::move(missing));
    await([&] { return elsewhere.refresh(); });
    EXPECT_EQ(elsewhere.syncProblem(), CloudModel::readBearText);
}

TEST_F(SyncTest, ARefusedPassSignsOutEvenWhenAskedAgain) {
    sync();
    await([&] { return model->subscribe(CloudPlan::monthly, firstPass.token); });
    ASSERT_TRUE(model->storage());
    // Empties the problem line, so the sentence found at the end can only come from the refused
    // pass.
    model->setProblem(std::nullopt);
    const QString oldProblem = QStringLiteral("1 note could not be sent.");
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::signInAgain()));
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started run = start([&] { return model->sync(); });
    // The first sync above asked once already, so the second request is the one held at the gate.
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 2; });
    start([&] { return model->sync(); });
    gate->release();
    runUntil([&] { return run.done(); });
    // The call made during the cycle would normally bring another one. A refused pass cancels it,
    // since a further cycle would only use the same pass again.
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 2);
    // The pass is forgotten by a job of its own, which need not have ended when the run has, so
    // the test waits for it.
    runUntil([&] { return passes->forgets == 1; });
    EXPECT_EQ(passes->stored, std::nullopt);
    EXPECT_EQ(model->step(), Step::signedOut());
    EXPECT_EQ(model->problem(), CloudModel::signInAgainText);
    EXPECT_FALSE(model->running());
    // Nothing of the account that was signed out is shown to the next one.
    EXPECT_EQ(model->subscription(), std::nullopt);
    EXPECT_FALSE(model->subscriptionKnown());
    EXPECT_EQ(model->storage(), std::nullopt);
    EXPECT_FALSE(model->waitingToPay());
}

TEST_F(SyncTest, WhileWaitingToPayTheLightTickAsksUntilTheSubscriptionIsActive) {
    cloud->subscription->active = false;
    // This run tells the model that the subscription is not active before the person sets out to
    // pay.
    sync();
    await([&] { return model->subscribe(CloudPlan::monthly, firstPass.token); });
    cloud->clear();
    await([&] { return model->checkForChanges(); });
    EXPECT_EQ(cloud->requests(),
              (QStringList{QStringLiteral("fetchSubscription"), QStringLiteral("fetchChanges")}));
    EXPECT_TRUE(model->waitingToPay());

    cloud->subscription->active = true;
    cloud->clear();
    await([&] { return model->checkForChanges(); });
    EXPECT_FALSE(model->waitingToPay());
    // Two requests: the light tick's own question, which finds the subscription active, and then
    // the first step of the full run that it starts. The tag lists show that this run got as far
    // as sending.
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 2);
    EXPECT_EQ(cloud->count(QStringLiteral("putTagLists")), 1);
}

TEST_F(SyncTest, AChangeThatKeepsFailingIsTriedWithTheFullRunsOnly) {
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    bear->refuse(QStringLiteral("A"));
    model->startRepeating();
    runUntil([&] { return sleeps.waiting() == 1; });
    std::vector<int> triedAt = {0};
    int attempts = bear->attempts();
    // Stops at 55 seconds, short of the full run at 60, so the only tries are the one at launch
    // and the one at 30. The light ticks between them see the waiting change but start no run for
    // it.
    for (int elapsed = 5; elapsed <= 55; elapsed += 5) {
        tick();
        if (bear->attempts() != attempts)
            triedAt.push_back(elapsed);
        attempts = bear->attempts();
    }
    EXPECT_EQ(triedAt, (std::vector<int>{0, 30}));
    EXPECT_EQ(model->syncProblem(), bearText);

    // Once a full run gets through, waiting changes start runs from the light tick again.
    bear->refuse(std::nullopt);
    // The full run at 60 writes the change. Only two tries were refused before it, one fewer than
    // it takes to keep a change as a duplicate, so it is appended to its own note.
    for (int elapsed = 60; elapsed <= 90; elapsed += 5)
        tick();
    EXPECT_TRUE(model->appliedChanges().empty());
    EXPECT_EQ(model->syncProblem(), std::nullopt);
    cloud->changes = {addChange(8, QStringLiteral("A"))};
    // This tick comes at 95 seconds and is a light one. That change 8 is written now shows that
    // the light ticks start runs again after a run that got through.
    tick();
    EXPECT_EQ(bear->writes().size(), 2);
}

TEST_F(SyncTest, AChangeBearRefusesOnThreeCyclesIsKeptAsADuplicateAndTheLaterOnesGoOn) {
    source->set({work}, {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("B"))});
    cloud->changes = {addChange(7, QStringLiteral("A")), addChange(8, QStringLiteral("B"))};
    bear->refuse(QStringLiteral("A"));
    // In the first two cycles the refused change also holds back the one for B, which keeps the
    // changes in their order. The third refusal ends this: change 7 is kept as a new note, and
    // change 8 follows in the same cycle.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        sync();
        EXPECT_EQ(model->syncProblem(), bearText);
        EXPECT_TRUE(bear->writes().isEmpty());
        EXPECT_TRUE(model->appliedChanges().empty());
    }
    sync();
    EXPECT_EQ(bear->writes(), (QStringList{QStringLiteral("create ") + CloudApplying::duplicateText(
                                                                           addChange(7, QStringLiteral("A"))),
                                           QStringLiteral("append B more")}));
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 8")), 1);
    EXPECT_EQ(model->syncProblem(), std::nullopt);
}

TEST_F(SyncTest, ANoteMadeByAToolThatRanOutOfTimeIsNotMadeAgainOnEveryCycle) {
    // Bear's tool makes each note and then outlasts its time, so every write looks failed. The change is
    // for a note that is not sent, so it is kept as a new note.
    cloud->changes = {addChange(7, QStringLiteral("GONE"))};
    bear->afterWrite([] { throw BearRefusal::noAnswer(); });
    for (int cycle = 1; cycle <= 5; ++cycle)
        sync();
    // The writes are counted although each one ended in an error, because the note was made before
    // the tool gave up. The limit on tries is therefore also the limit on the copies.
    EXPECT_LE(bear->writes().size(), qsizetype(CloudModel::changeTries))
        << bear->writes().join(u',').toStdString();
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
}

TEST_F(SyncTest, AnAddThatMayHaveLandedIsLookedForBeforeItIsWrittenAgain) {
    // The program stops while Bear's tool still runs after its write.
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    Gate toolEnds;
    // Blocks after the text is in the note and before the write returns, so the model goes away
    // without learning how the write ended.
    bear->afterWrite([&] { toolEnds.future().waitForFinished(); });
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return bear->writes().size() == 1; });
    model.reset();
    toolEnds.release();
    // The run has to end even though its model is gone, and must do so before the hook that refers
    // to the gate is taken away.
    runUntil([&] { return run.done(); });
    bear->afterWrite({});

    model = signedInModel();
    sync();
    // The new model finds on record that the write was begun, looks into the note, finds the text
    // there and reports the change without writing it.
    EXPECT_EQ(bear->writes(), QStringList{QStringLiteral("append A more")}) << "appended twice";
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);

    // A change that was recorded before its write but never written is written after all.
    CloudChange later = addChange(8, QStringLiteral("A"));
    // Needs a text of its own. Note A already holds "more", so a second change with that text
    // would be found there and taken as landed.
    later.text = QStringLiteral("later");
    cloud->changes = {later};
    bear->refuse(QStringLiteral("A"));
    sync();
    bear->refuse(std::nullopt);
    sync();
    // The append from the first part and this one. The refused try was on record as begun too, but
    // its text is not in the note, so it is written.
    EXPECT_EQ(bear->writes().size(), 2);
}

TEST_F(SyncTest, AfterAFailedCycleTheChoiceAndAPaymentStillStartRuns) {
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    bear->refuse(QStringLiteral("A"));
    sync();
    ASSERT_EQ(model->syncProblem(), bearText);
    cloud->clear();
    await([&] { return model->checkForChanges(); });
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 0) << "waiting changes start no run";

    // Excluding a tag may take notes out of the cloud, so it starts a run even while waiting
    // changes may not.
    await([&] { return model->setMark(QStringLiteral("home"), CloudMark::exclude); });
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 1);

    cloud->subscription->active = false;
    sync();
    await([&] { return model->subscribe(CloudPlan::monthly, firstPass.token); });
    cloud->subscription->active = true;
    cloud->clear();
    await([&] { return model->checkForChanges(); });
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 2) << "the payment's check, then the run";
}

TEST_F(SyncTest, ASendPassWhosePassWasReplacedSendsNoFurtherNote) {
    cloud->holding.notes.clear();
    // Holds the run just before the sending: the notes are read and chosen, and none has been
    // sent.
    const auto gate = cloud->hold(QStringLiteral("fetchNotes"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchNotes")) == 1; });
    model->setStep(Step::signedOut());
    await([&] { return model->sendCode(QStringLiteral("me@example.com")); });
    await([&] { return model->signIn(QStringLiteral("654321")); });
    gate->release();
    runUntil([&] { return run.done(); });
    // The run was begun with the old pass. It has to notice that the pass was replaced and stop,
    // not go on sending under either one.
    EXPECT_EQ(cloud->count(QStringLiteral("putNote")), 0);
    EXPECT_EQ(model->storage(), std::nullopt) << "nothing of the old pass's run is published";
}

TEST_F(SyncTest, ANewSignInIsKeptThroughARunThatMetARefusedPass) {
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::signInAgain()));
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    start([&] { return model->sync(); });

    // The user signs out and in again with another account while the old token's request is out.
    model->setStep(Step::signedOut());
    await([&] { return model->sendCode(QStringLiteral("me@example.com")); });
    // The sign-in's own question for the subscription waits at the gate too.
    const Started signingIn = start([&] { return model->signIn(QStringLiteral("654321")); });
    // The new pass is stored before the sign-in's own question is answered, so both requests are
    // out when the gate opens.
    runUntil([&] { return passes->stored == cloud->pass; });
    gate->release();
    runUntil([&] { return run.done() && signingIn.done(); });
    EXPECT_EQ(passes->stored, cloud->pass);
    // The refusal belongs to the old pass. Acting on it here would forget the new pass and sign
    // the person out of the account just entered.
    EXPECT_EQ(passes->forgets, 0);
    EXPECT_EQ(model->step(), Step::signedIn(cloud->pass.email));
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_FALSE(model->running());
    // The log names the token with each request, unlike requests(), so this counts the old pass
    // alone. The cycle asked for during the run must not be made with it.
    EXPECT_EQ(cloud->log().count(QStringLiteral("fetchSubscription token-1")), 1)
        << "no further cycle on the old token";
}

TEST_F(SyncTest, AnAccountDeletedDuringARunIsNotShownAgain) {
    const auto gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    await([&] { return model->deleteAccount(); });
    // A run that still acted on a refusal after the account is gone would show its sentence in the
    // problem line, which is checked below.
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::signInAgain()));
    gate->release();
    runUntil([&] { return run.done(); });
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_EQ(model->subscription(), std::nullopt);
    EXPECT_FALSE(model->subscriptionKnown());
    // The run stops at the answer it was waiting for and does not go on to the changes of a
    // deleted account.
    EXPECT_EQ(cloud->count(QStringLiteral("fetchChanges")), 0);
}

TEST_F(SyncTest, ChosenNotesAndProgressFollowTheCurrentChoice) {
    await([&] { return model->storeChoice(CloudChoice{{work}, {QStringLiteral("work/old")}}, false); });
    // With "work" chosen and "work/old" excluded, a tag also covers the tags beneath it, in any
    // case: "Work/Plans" is chosen, while "work/old/2020" falls under the exclusion, which wins.
    // The tag "duplicate" keeps a note out even beside "work", although the choice does not name
    // it.
    const std::vector<std::pair<QStringList, bool>> cases = {
        {{QStringLiteral("Work/Plans")}, true},
        {{QStringLiteral("work/old/2020")}, false},
        {{QStringLiteral("work"), QStringLiteral("duplicate")}, false},
        {{QStringLiteral("home")}, false},
    };
    for (const auto& [tags, chosen] : cases)
        EXPECT_EQ(model->stillChosen(caughtNote(1, QStringLiteral("A"), tags)), chosen)
            << tags.join(u',').toStdString();
    model->showSending(3, 5);
    EXPECT_EQ(model->sending(), (CloudModel::Sending{3, 5}));
    // Progress that has reached its total is no longer progress: 5 of 5 clears the value instead
    // of showing it.
    model->showSending(5, 5);
    EXPECT_EQ(model->sending(), std::nullopt);
}

TEST_F(SyncTest, AModelDestroyedDuringARequestAJobOrASleepIsLeftAlone) {
    const auto request = cloud->hold(QStringLiteral("fetchSubscription"));
    Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    // Replacing the model destroys the first one while its request is still held. The run must end
    // without touching it once the answer comes.
    model = signedInModel();
    request->release();
    runUntil([&] { return run.done(); });

    // The same with a reading of Bear, which is held in the source and not in the service.
    const auto reads = source->holdReads();
    run = start([&] { return model->refresh(); });
    model = signedInModel();
    reads->release();
    runUntil([&] { return run.done(); });

    model->startRepeating();
    runUntil([&] { return sleeps.waiting() == 1; });
    model.reset();
    cloud->clear();
    sleeps.end();
    runUntil([&] { return sleeps.waiting() == 1; });
    // The sleep was ended after its model was gone, and no request may come of it.
    EXPECT_TRUE(cloud->requests().isEmpty());
}

} // namespace
} // namespace quillby::test
