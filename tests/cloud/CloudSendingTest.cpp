/*
 * Runs sending passes from a simulated Bear database to a simulated cloud and checks what is
 * stored, what the tally counts and which requests went out. A test creates notes in sim, calls
 * pass, or sendOne for a single caught note, and reads the result back from the cloud. The cloud's
 * listing drives a pass: its marks tell which notes are current, and notes no longer chosen are
 * deleted before others are sent. A mark with waitingPrefix says that attachments are still
 * missing for lack of room. Logs, faults and progress outlast a pass, so tests clear them between
 * steps.
 */
#include "SendFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <limits>

using namespace quillby;
using namespace quillby::test;

namespace {

using CloudSendingTest = SendFixture;
using Progress = std::vector<std::pair<int64_t, int64_t>>;

const QStringList work = {QStringLiteral("work")};

QJsonObject heldNote(const QString& id, const QString& mark, const QStringList& files = {}) {
    return {{"id", id}, {"mark", mark}, {"files", QJsonArray::fromStringList(files)}};
}

} // namespace

TEST_F(CloudSendingTest, SendsTheChosenNotesWithTheirAttachmentsAndThenOnlyWhatChanged) {
    const QString plan = sim.createNote(QStringLiteral("# Plan\nMilk\n#work"));
    const QString image = sim.addAttachment(plan, QStringLiteral("map.png"), QByteArray(300, 'm'));
    now += 10;
    const QString trip = sim.createNote(QStringLiteral("# Trip\n#work/travel #home"));
    sim.createNote(QStringLiteral("# Private\n#home"));

    const SendTally first = pass(work);
    // SendTally reads sent, deleted, failed, left, used, limit. Trip is chosen through
    // #work/travel, a tag below work, and Private is not chosen. The 300 bytes used are the image
    // alone; note text does not count.
    EXPECT_EQ(first, (SendTally{2, 0, 0, 0, 300, sim::CloudSim::defaultLimit}));
    // A pass reports the total first and then one step per note, so two notes give three reports.
    EXPECT_EQ(progress, (Progress{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(storedIDs(), (std::set<QString>{plan, trip}));
    EXPECT_EQ(cloud.files(email, plan).at(image), QByteArray(300, 'm'));

    const QJsonObject note = stored(plan);
    const BearNote bear = loadOne(plan);
    EXPECT_EQ(note.value("mark").toString(), caughtNote(plan).mark);
    EXPECT_EQ(note.value("title").toString(), QStringLiteral("Plan"));
    EXPECT_EQ(note.value("text").toString(), *bear.text);
    EXPECT_EQ(note.value("tags").toArray(), QJsonArray{"work"});
    EXPECT_EQ(note.value("created").toDouble(), *bear.created);
    EXPECT_EQ(note.value("modified").toDouble(), *bear.modified);
    EXPECT_EQ(note.value("archived"), QJsonValue(false));
    EXPECT_EQ(note.value("files").toArray(), (QJsonArray{QJsonObject{{"id", image}, {"name", "map.png"}}}));
    // All of a note's tags go up, not just the chosen one that brought it in.
    EXPECT_EQ(stored(trip).value("tags").toArray(), (QJsonArray{"home", "work/travel"}));

    // Nothing changed: one listing and nothing else.
    cloud.clearLog();
    progress.clear();
    EXPECT_EQ(pass(work), (SendTally{0, 0, 0, 0, 300, sim::CloudSim::defaultLimit}));
    EXPECT_EQ(cloud.log().size(), 1u);
    EXPECT_EQ(progress, (Progress{{0, 0}}));

    // An edit sends that note again, without its attachment, which the cloud holds.
    now += 10;
    sim.editNote(trip, QStringLiteral("# Trip\nTrain at nine\n#work/travel #home"));
    cloud.clearLog();
    EXPECT_EQ(pass(work).sent, 1);
    EXPECT_EQ(requests("PUT", "/notes/"), 1);
    EXPECT_EQ(stored(trip).value("text").toString(), sim.noteText(trip));
}

TEST_F(CloudSendingTest, NotesNoLongerChosenLeaveTheCloudBeforeAnythingIsSent) {
    std::map<QString, QString> ids;
    for (const char* name : {"trashed", "deleted", "locked", "excluded", "duplicate", "untagged", "kept"})
        ids[name] = sim.createNote(QStringLiteral("# %1\n#work").arg(name));
    // All seven must be in the cloud first, or the deletions below would prove nothing.
    ASSERT_EQ(pass(work).sent, 7);

    sim.trashNote(ids["trashed"]);
    sim.deleteNote(ids["deleted"]);
    sim.lockNote(ids["locked"]);
    sim.editNote(ids["excluded"], QStringLiteral("# excluded\n#work #private"));
    sim.editNote(ids["duplicate"], QStringLiteral("# duplicate\n#work #duplicate"));
    sim.editNote(ids["untagged"], QStringLiteral("# untagged"));
    sim.editNote(ids["kept"], QStringLiteral("# kept\nnew text\n#work"));
    cloud.clearLog();
    // Six notes leave for six different reasons. An excluded tag wins over a chosen one, and
    // #duplicate keeps a note out although only private was given to exclude.
    const SendTally tally = pass(work, {QStringLiteral("private")});
    EXPECT_EQ(tally.deleted, 6);
    EXPECT_EQ(tally.sent, 1);
    EXPECT_EQ(storedIDs(), std::set<QString>{ids["kept"]});
    // Every deletion went out before the note was sent.
    const auto log = cloud.log();
    ASSERT_FALSE(log.empty());
    // Just one note is sent and it has no attachments, so the log holds a single PUT; finding it
    // last puts all six deletions before it.
    EXPECT_EQ(log.back().method, QStringLiteral("PUT"));
}

TEST_F(CloudSendingTest, AnEmptySyncListDeletesEverythingAndReportsNoProgressToClear) {
    sim.createNote(QStringLiteral("# A\n#work"));
    sim.createNote(QStringLiteral("# B\n#work"));
    ASSERT_EQ(pass(work).sent, 2);
    progress.clear();
    // An empty tag list chooses no notes rather than all of them, and the pass still reports zero
    // of zero once.
    EXPECT_EQ(pass({}), (SendTally{0, 2, 0, 0, 0, sim::CloudSim::defaultLimit}));
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_EQ(progress, (Progress{{0, 0}}));
}

TEST_F(CloudSendingTest, WithoutNotesToSendOnlyTheDeletionsHappenWithUsedTakenAfterThem) {
    const QString gone = sim.createNote(QStringLiteral("# Gone\n#work"));
    sim.addAttachment(gone, QStringLiteral("a.png"), QByteArray(500, 'a'));
    const QString stays = sim.createNote(QStringLiteral("# Stays\n#work"));
    ASSERT_EQ(pass(work).sent, 2);
    cloud.setLimit(email, 5000);
    sim.trashNote(gone);
    sim.editNote(stays, QStringLiteral("# Stays\nedited\n#work"));
    progress.clear();
    questions = 0;
    cloud.clearLog();
    // With false as the last argument no note is sent: Gone is deleted and takes its 500 bytes
    // with it, so used falls to 0, while the edit to Stays remains unsent.
    EXPECT_EQ(pass(work, {}, false), (SendTally{0, 1, 0, 0, 0, 5000}));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(questions, 0);
    // The first listing tells what to delete; the second, after the deletions, gives the new used
    // and limit.
    EXPECT_EQ(requests("GET", "/notes"), 2);
    EXPECT_EQ(requests("PUT", "/notes/"), 0);
}

TEST_F(CloudSendingTest, HeldMarksSortTheCaughtNotesIntoChangedWaitingAndCurrent) {
    // The clock moves on before each note, so the order of creation is also the order of
    // modification.
    const auto newer = [&](const char* title) {
        now += 1;
        return sim.createNote(QStringLiteral("# %1\n#work").arg(QLatin1String(title)));
    };
    const QString fresh = newer("Fresh");
    const QString old = newer("Old");
    const QString waitingOld = newer("Waiting old");
    const QString waiting = newer("Waiting");
    const QString current = newer("Current");
    // Stands in for the service's own listing, so it can claim marks for notes that the cloud has
    // not really stored.
    listing({heldNote(old, "an old mark"), heldNote(waitingOld, waitingPrefix + "an old mark"),
             heldNote(waiting, waitingPrefix + caughtNote(waiting).mark),
             heldNote(current, caughtNote(current).mark)},
            0, 1000);
    std::vector<QString> asked;
    chosen = [&](const CaughtNote& note) {
        asked.push_back(note.id);
        return true;
    };
    const SendTally tally = pass(work);
    // Newest first among the changed notes, then the waiting one; the current one costs nothing.
    EXPECT_EQ(asked, (std::vector<QString>{waitingOld, old, fresh, waiting}));
    // The total of three covers the changed notes. The waiting note is sent too, which makes four
    // in the tally, but it does not move the progress.
    EXPECT_EQ(progress, (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(tally.sent, 4);
    // Current is absent because only the listing claimed it, which shows that it was not sent.
    EXPECT_EQ(storedIDs(), (std::set<QString>{fresh, old, waitingOld, waiting}));
}

TEST_F(CloudSendingTest, ANoteNoLongerChosenMidPassIsSkippedAndTheProgressStillCounts) {
    const QString a = sim.createNote(QStringLiteral("# A\n#work"));
    now += 1;
    const QString b = sim.createNote(QStringLiteral("# B\n#work"));
    now += 1;
    const QString c = sim.createNote(QStringLiteral("# C\n#work"));
    // The pass asks again about each note when its turn comes. B is turned down in the middle, so
    // two notes are sent while the count still runs to three.
    chosen = [&](const CaughtNote& note) { return note.id != b; };
    EXPECT_EQ(pass(work).sent, 2);
    EXPECT_EQ(progress, (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(storedIDs(), (std::set<QString>{a, c}));
}

TEST_F(CloudSendingTest, ErrorsOfTheServiceEndThePass) {
    // The newer note goes first; the older one must never follow it once the pass has ended.
    const QString b = sim.createNote(QStringLiteral("# B\n#work"));
    now += 1;
    const QString a = sim.createNote(QStringLiteral("# A\n#work"));
    struct Case {
        const char* why;
        std::function<void()> arrange;
        CloudRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"signed out mid-pass", [&] { cloud.setFault("PUT", "/notes/" + a, sim::CloudFault::answer(401)); },
         CloudRefusal::signInAgain()},
        {"no room for the note itself",
         [&] { cloud.setFault("PUT", "/notes/" + a, sim::CloudFault::answer(413)); }, CloudRefusal::full()},
        {"the listing fails", [&] { cloud.setFault("GET", "/notes", sim::CloudFault::answer(503)); },
         CloudRefusal::unreachable()},
        {"a failed deletion",
         [&] {
             // Bear has no note with this id, so the pass must delete it, and deletions come
             // first: the failure ends the pass before either note is sent.
             listing({heldNote("elsewhere", "x")}, 0, 1000);
             cloud.setFault("DELETE", "/notes/elsewhere", sim::CloudFault::refusal(404, "No such note."));
         },
         CloudRefusal::said("No such note.")},
    };
    for (const Case& c : cases) {
        cloud.clearFaults();
        c.arrange();
        cloud.clearLog();
        EXPECT_EQ(cloudRefusalOf([&] { pass(work); }), c.refusal) << c.why;
        // Nothing gets stored in any case, so each one starts with both notes still to send.
        EXPECT_TRUE(storedIDs().empty()) << c.why;
        EXPECT_EQ(requests("PUT", "/notes/" + b), 0) << c.why;
    }
}

TEST_F(CloudSendingTest, AListedIdNoRequestCanCarryIsPassedOverAndTheRestAreDeleted) {
    const QString kept = sim.createNote(QStringLiteral("# Kept\n#work"));
    // Ids that percent-encoding carries, held by the service for real.
    const QStringList awkward = {"a/b", "a?b", "a#b", "a b", "%2E%2E", QString::fromUtf8("é")};
    QJsonArray listed;
    for (const QString& id : awkward) {
        awaitTask(client.putNote({"m", "t", "x", {}, std::nullopt, std::nullopt, false, {}}, id, token));
        listed.append(heldNote(id, "m"));
    }
    // Listed among them, ids that no path can carry.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QString("a") + QChar(0)})
        listed.insert(0, heldNote(id, "m"));
    // The four impossible ids stand at the front, so a pass that stopped at the first of them
    // would delete none of the six behind.
    listing(listed, 0, 1000);
    LogCapture log;
    const SendTally tally = pass(work);
    EXPECT_EQ(tally.deleted, awkward.size());
    EXPECT_EQ(tally.sent, 1);
    EXPECT_EQ(storedIDs(), std::set<QString>{kept});
    // The next pass, finding them again, says so again, once.
    cloud.setFault("DELETE", "", sim::CloudFault::answer(200));
    // The listing still names the six ids that the first pass deleted. Answering each DELETE with
    // 200 lets these repeats through, because a refused deletion would end the pass.
    pass(work);
    const QString line =
        QStringLiteral("Quillby could not delete 4 of the notes the cloud holds: ") + CloudClient::badIDText;
    // One line for each of the two passes, not one for each of the four ids.
    EXPECT_EQ(log.lines(), (QStringList{line, line}));
}

TEST_F(CloudSendingTest, ANoteThatCannotBeSentCountsFailedAndThePassGoesOn) {
    const QString refused = sim.createNote(QStringLiteral("# Refused\n#work"));
    now += 1;
    const QString folder = sim.createNote(QStringLiteral("# Folder\n#work"));
    const QString file = sim.addAttachment(folder, QStringLiteral("a.png"), QByteArray(10, 'a'));
    const QString path = joinPath(sim.attachmentFolder(file, AttachmentKind::image), QStringLiteral("a.png"));
    ASSERT_TRUE(QFile::remove(path));
    // A folder now stands where the file was: the path exists but cannot be read as an attachment.
    ASSERT_TRUE(QDir().mkpath(path));
    now += 1;
    const QString infinite = sim.createNote(QStringLiteral("# Infinite\n#work"));
    // 9e999 is beyond the range of a double, so SQLite takes it as infinity, a number that JSON
    // cannot write.
    change(QStringLiteral("UPDATE ZSFNOTE SET ZMODIFICATIONDATE = 9e999 WHERE Z_PK = ?"), pk(infinite));
    now += 1;
    const QString fine = sim.createNote(QStringLiteral("# Fine\n#work"));
    // A 422 concerns this note alone, whereas a 401 or 413 for a note ends the whole pass.
    cloud.setFault("PUT", "/notes/" + refused, sim::CloudFault::refusal(422, "This note is not welcome."));

    const SendTally tally = pass(work);
    // Failed notes are not stored, so the next pass tries the same three again.
    EXPECT_EQ(tally.failed, 3);
    EXPECT_EQ(tally.sent, 1);
    EXPECT_EQ(storedIDs(), std::set<QString>{fine});
    // The infinite date sorts first and must not hold up the others on the next pass either.
    EXPECT_EQ(pass(work).failed, 3);
}

TEST_F(CloudSendingTest, AttachmentsGoUpAsFarAsTheStorageHasRoom) {
    // bearSizes are written into Bear's database and may differ from the bytes on disk: the first
    // file has 100, the second 1 where Bear's size is 0 and 5 otherwise.
    struct Case {
        const char* why;
        qint64 used;
        qint64 limit;
        std::vector<int64_t> bearSizes;
        std::vector<bool> uploaded;
        qint64 usedAfter;
        int64_t left;
    };
    const qint64 most = std::numeric_limits<qint64>::max();
    // Room is judged by Bear's size. 900 + 100 reaches 1000 exactly and fits; one byte more does
    // not. In the second row a size equal to the cap is taken and one above it is dropped without
    // counting as left. In the third, adding 100 would overflow, so that file is left, yet the
    // next still goes: most - 10 + 5 is most - 5. In the last, 0 means unknown, so the sizes on
    // disk, 100 and 1, are used instead.
    const std::vector<Case> cases = {
        {"the last byte fits, the next does not", 900, 1000, {100, 1}, {true, false}, 1000, 1},
        {"at the cap and over it",
         0,
         1'000'000'000,
         {attachmentCap, attachmentCap + 1},
         {true, false},
         attachmentCap,
         0},
        {"a total past 64 bits does not fit", most - 10, most, {100, 5}, {false, true}, most - 5, 1},
        {"Bear's unknown size is the size on disk", 900, 1000, {0, 0}, {true, false}, 1000, 1},
    };
    for (const Case& c : cases) {
        const QString id = sim.createNote(QStringLiteral("# Files\n#work"));
        std::vector<QString> files;
        for (size_t i = 0; i < c.bearSizes.size(); ++i) {
            const qsizetype onDisk = i == 0 ? 100 : (c.bearSizes[i] == 0 ? 1 : 5);
            files.push_back(sim.addAttachment(id, QStringLiteral("f%1.png").arg(i), QByteArray(onDisk, 'f')));
            fileColumn(files.back(), "ZFILESIZE", SQLValue::integer(c.bearSizes[i]));
        }
        listing({}, c.used, c.limit);
        SendTally tally;
        tally.used = c.used;
        tally.limit = c.limit;
        const SendTally after = sendOne(caughtNote(id), tally);
        cloud.clearFaults();
        EXPECT_EQ(after.used, c.usedAfter) << c.why;
        EXPECT_EQ(after.left, c.left) << c.why;
        EXPECT_EQ(after.sent, 1) << c.why;
        const auto held = cloud.files(email, id);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(held.count(files[i]) == 1, c.uploaded[i]) << c.why << " file " << i;
        const QString mark = caughtNote(id).mark;
        // The prefix appears only when something was left for lack of room. A file over the cap
        // does not set it, since more storage would not help.
        EXPECT_EQ(stored(id).value("mark").toString(), c.left > 0 ? waitingPrefix + mark : mark) << c.why;
        sim.purgeNote(id);
    }
}

TEST_F(CloudSendingTest, AFileOverTheCapOnDiskIsLeftOutAndTheNoteStored) {
    struct Case {
        const char* why;
        int64_t bearSize;
        bool logged;
    };
    // A size of 0 makes the pass look at the disk, where the file is over the cap and is dropped
    // without a word. A size of 5 passes that check, so the excess shows only in the file itself
    // and is logged.
    const Case cases[] = {
        {"Bear does not know its size", 0, false},
        {"it grew since Bear measured it", 5, true},
    };
    for (const Case& c : cases) {
        const QString id = sim.createNote(QStringLiteral("# Big\n#work"));
        const QString file = sim.addAttachment(id, QStringLiteral("big.png"), QByteArray(1, 'b'));
        fileColumn(file, "ZFILESIZE", SQLValue::integer(c.bearSize));
        QFile big(joinPath(sim.attachmentFolder(file, AttachmentKind::image), QStringLiteral("big.png")));
        ASSERT_TRUE(big.resize(attachmentCap + 1)); // sparse: nothing is written
        LogCapture log;
        const SendTally tally = pass(work);
        EXPECT_EQ(tally.sent, 1) << c.why;
        EXPECT_EQ(tally.failed, 0) << c.why;
        EXPECT_EQ(tally.left, 0) << c.why;
        EXPECT_EQ(tally.used, 0) << c.why;
        EXPECT_TRUE(cloud.files(email, id).empty()) << c.why;
        EXPECT_EQ(stored(id).value("mark").toString(), caughtNote(id).mark) << c.why;
        EXPECT_EQ(stored(id).value("files").toArray(), QJsonArray()) << c.why;
        EXPECT_EQ(log.lines().size(), c.logged ? 1 : 0) << c.why;
        if (c.logged) {
            EXPECT_TRUE(log.lines().value(0).startsWith(
                "Quillby could not send an attachment larger than the cloud takes: "))
                << log.lines().value(0).toStdString();
        }
        // Taken out of Bear so that the next round's pass has only its own note to send.
        sim.purgeNote(id);
    }
}

TEST_F(CloudSendingTest, AWaitingNoteCostsOnlyItsReadUntilThereIsRoom) {
    const QString id = sim.createNote(QStringLiteral("# Photo\n#work"));
    const QString file = sim.addAttachment(id, QStringLiteral("p.png"), QByteArray(400, 'p'));
    cloud.setLimit(email, 100);
    // 400 bytes do not fit into 100, so the note is stored without its attachment and marked as
    // waiting.
    EXPECT_EQ(pass(work), (SendTally{1, 0, 0, 1, 0, 100}));
    const QString mark = caughtNote(id).mark;
    EXPECT_EQ(stored(id).value("mark").toString(), waitingPrefix + mark);
    EXPECT_EQ(stored(id).value("files").toArray(), QJsonArray());

    cloud.clearLog();
    // The attachment is counted as left again, but the mark is otherwise current and there is
    // still no room, so the single request is the listing.
    EXPECT_EQ(pass(work), (SendTally{0, 0, 0, 1, 0, 100}));
    EXPECT_EQ(cloud.log().size(), 1u);

    cloud.setLimit(email, 1000);
    EXPECT_EQ(pass(work), (SendTally{1, 0, 0, 0, 400, 1000}));
    EXPECT_EQ(stored(id).value("mark").toString(), mark);
    EXPECT_EQ(cloud.files(email, id).count(file), 1u);
}

TEST_F(CloudSendingTest, AWaitingNoteWhoseAttachmentsFitOneAtATimeListsEachUploadOnce) {
    const QString id = sim.createNote(QStringLiteral("# Photos\n#work"));
    const QString first = sim.addAttachment(id, QStringLiteral("a.png"), QByteArray(400, 'a'));
    const QString second = sim.addAttachment(id, QStringLiteral("b.png"), QByteArray(400, 'b'));
    const QString mark = caughtNote(id).mark;
    const QString uploads = QStringLiteral("/notes/") + id + QStringLiteral("/files/");
    const auto storedFiles = [&] {
        QStringList ids;
        for (const QJsonValue& file : stored(id).value("files").toArray())
            ids.append(file.toObject().value("id").toString());
        return ids;
    };
    cloud.setLimit(email, 100);
    EXPECT_EQ(pass(work).left, 2);

    // Room for one: it goes up and the stored note lists it, still waiting for the other.
    cloud.setLimit(email, 500);
    cloud.clearLog();
    // The first file brings used to 400; the second would make 800 of 500. The note is stored
    // again because its list of files has grown.
    EXPECT_EQ(pass(work), (SendTally{1, 0, 0, 1, 400, 500}));
    EXPECT_EQ(requests("PUT", uploads), 1);
    EXPECT_EQ(stored(id).value("mark").toString(), waitingPrefix + mark);
    EXPECT_EQ(storedFiles(), QStringList{first});

    // Still no room for the other: the one uploaded is not uploaded again.
    cloud.clearLog();
    // The file already held needs no more room; the missing one would still make 800 of 500, so
    // neither a file nor the note is sent.
    EXPECT_EQ(pass(work), (SendTally{0, 0, 0, 1, 400, 500}));
    EXPECT_EQ(requests("PUT", uploads), 0);

    cloud.setLimit(email, 1000);
    cloud.clearLog();
    EXPECT_EQ(pass(work), (SendTally{1, 0, 0, 0, 800, 1000}));
    EXPECT_EQ(requests("PUT", uploads + second), 1);
    // Together with the line above, this shows that the one upload was the second file.
    EXPECT_EQ(requests("PUT", uploads), 1);
    EXPECT_EQ(stored(id).value("mark").toString(), mark);
    EXPECT_EQ(storedFiles(), (QStringList{first, second}));
}

TEST_F(CloudSendingTest, AFullStorageOnAnUploadOnlyLeavesThatAttachmentOut) {
    const QString id = sim.createNote(QStringLiteral("# Two\n#work"));
    const QString refused = sim.addAttachment(id, QStringLiteral("a.png"), QByteArray(10, 'a'));
    const QString taken = sim.addAttachment(id, QStringLiteral("b.png"), QByteArray(10, 'b'));
    // By the tally there is ample room, but the service refuses. A 413 for an attachment leaves
    // out just that file, while a 413 for the note itself ends the pass.
    cloud.setFault("PUT", "/notes/" + id + "/files/" + refused, sim::CloudFault::answer(413));
    const SendTally tally = pass(work);
    EXPECT_EQ(tally.left, 1);
    // Only the accepted file adds to used; the refused one adds nothing.
    EXPECT_EQ(tally.used, 10);
    EXPECT_EQ(cloud.files(email, id).count(taken), 1u);
    EXPECT_EQ(stored(id).value("mark").toString(), waitingPrefix + caughtNote(id).mark);
}

TEST_F(CloudSendingTest, AnAttachmentNotOnThisMacIsLeftOutSilentlyEvenWhenTheCloudHoldsIt) {
    const QString id = sim.createNote(QStringLiteral("# Away\n#work"));
    const QString file = sim.addAttachment(id, QStringLiteral("a.png"), QByteArray(10, 'a'));
    ASSERT_EQ(pass(work).sent, 1);
    ASSERT_TRUE(QDir(sim.attachmentFolder(file, AttachmentKind::image)).removeRecursively());
    sim.editNote(id, sim.noteText(id) + QStringLiteral("\nmore"));
    // The missing file counts neither as left nor as failed. Used stays at 10, the bytes the cloud
    // still holds, although the stored note no longer lists the file.
    EXPECT_EQ(pass(work), (SendTally{1, 0, 0, 0, 10, sim::CloudSim::defaultLimit}));
    EXPECT_EQ(stored(id).value("files").toArray(), QJsonArray());
    EXPECT_EQ(stored(id).value("mark").toString(), caughtNote(id).mark);
}

TEST_F(CloudSendingTest, ANoteThatLeftBearAfterTheCatchIsNeitherSentNorCounted) {
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> cases = {
        {"trashed", [&](const QString& id) { sim.trashNote(id); }},
        {"deleted", [&](const QString& id) { sim.deleteNote(id); }},
        {"locked", [&](const QString& id) { sim.lockNote(id); }},
        {"purged", [&](const QString& id) { sim.purgeNote(id); }},
    };
    for (const auto& [why, leave] : cases) {
        const QString id = sim.createNote(QStringLiteral("# Leaving\n#work"));
        const CaughtNote note = caughtNote(id);
        // The note was caught while it could still be sent. Sending reads it again, so a change in
        // between must stop it and leave the tally as it was.
        leave(id);
        cloud.clearLog();
        EXPECT_EQ(sendOne(note, SendTally{}), SendTally{}) << why;
        EXPECT_EQ(cloud.log().size(), 1u) << why << ": only the test's own listing";
    }
}

TEST_F(CloudSendingTest, ANoteWhoseReadAgainDiffersFromTheCatchDoesNotLeave) {
    const QString other = sim.createNote(QStringLiteral("# Other\n#work"));
    // The second reading must match the catch in tags and identity. In the last case the row key
    // leads to Other while the id is still this note's; without comparing them, Other's text would
    // be stored under the wrong id.
    const std::vector<std::pair<const char*, std::function<void(const QString&, CaughtNote&)>>> cases = {
        {"given an excluded tag",
         [&](const QString& id, CaughtNote&) {
             sim.editNote(id, QStringLiteral("# Plans\nprivate words\n#work #private"));
         }},
        {"stripped of its chosen tag",
         [&](const QString& id, CaughtNote&) { sim.setTags(id, {QStringLiteral("home")}); }},
        {"its row key now another note's",
         [&](const QString&, CaughtNote& note) { note.key = caughtNote(other).key; }},
    };
    for (const auto& [why, change] : cases) {
        const QString id = sim.createNote(QStringLiteral("# Plans\n#work"));
        CaughtNote note = caughtNote(id);
        change(id, note);
        cloud.clearLog();
        EXPECT_EQ(sendOne(note, SendTally{}), SendTally{}) << why;
        EXPECT_EQ(cloud.log().size(), 1u) << why << ": only the test's own listing";
    }
    EXPECT_TRUE(storedIDs().empty());
}

TEST_F(CloudSendingTest, AnIdTheServiceListsTwiceCountsByItsFirstEntryAndIsDeletedOnce) {
    const QString current = sim.createNote(QStringLiteral("# Current\n#work"));
    const QString gone = sim.createNote(QStringLiteral("# Gone\n#work"));
    ASSERT_EQ(pass(work).sent, 2);
    sim.trashNote(gone);
    const QString mark = caughtNote(current).mark;
    // The first entry for Current has the right mark, so the note counts as up to date; if the
    // later entry decided, it would be sent again.
    listing(
        {heldNote(current, mark), heldNote(gone, "x"), heldNote(current, "an old mark"), heldNote(gone, "y")},
        0, 1000);
    cloud.clearLog();
    EXPECT_EQ(pass(work), (SendTally{0, 1, 0, 0, 0, 1000}));
    // Gone is listed twice but deleted once. A second request, for a note already gone, could be
    // refused, and a refused deletion ends the pass.
    EXPECT_EQ(requests("DELETE", "/notes/"), 1);
    EXPECT_EQ(requests("PUT", "/notes/"), 0);
}
