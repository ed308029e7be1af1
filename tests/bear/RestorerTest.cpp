/*
 * Runs Restorer against the simulated Bear and a real history store, checking the outcome, the
 * note's text and how many save passes were made. A restore first runs a pass so that the history
 * holds Bear's current text, then reads the note, writes the old text, reads it back and runs a
 * closing pass. The pass count therefore shows how far it came: 1 when it stops at the write, 2
 * for a plain success, 3 when one retry was needed. noteWithVersions() sets the count back to
 * zero, so setup passes do not show.
 */
#include "RestorerFixture.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <stdexcept>

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = RestoreFailure::Kind;

// The members depend on their order: the note must exist before its versions are listed. The list
// is newest first, so back() is the first draft, and it is not refreshed when a restore adds a
// version.
struct RestorerTest : RestorerFixture {
    QString id =
        noteWithVersions({QStringLiteral("# Plan\nfirst draft"), QStringLiteral("# Plan\nsecond draft")});
    std::vector<int64_t> saved = versions(id);
    int64_t first = saved.back();
    int64_t newest = saved.front();
};

} // namespace

TEST_F(RestorerTest, AVersionNoLongerInTheHistoryFailsBeforeBearIsAsked) {
    // With the app gone, asking Bear would give bearMissing instead of the history's failure.
    QDir(bundle()).removeRecursively();
    EXPECT_EQ(restorer().restore(newest + 100),
              RestoreOutcome::failed(RestoreFailure::historyUnreadable(missingVersionText)));
    EXPECT_EQ(passes, 0);
}

TEST_F(RestorerTest, WritesTheVersionsTextAndConfirmsIt) {
    // The outcome carries the id of the version that was replaced, not of the one restored, and
    // the names of attachments that did not come back.
    EXPECT_EQ(restorer().restore(first), RestoreOutcome::restored(newest, {}));
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\nfirst draft"));
    // One pass before writing, one after; the second saved the restored text.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(versions(id).size(), 3u);
}

TEST_F(RestorerTest, ATextBearAlreadyHasWithEveryAttachmentIsNotWritten) {
    // The text would look the same after a needless write, so Bear's own version number is
    // compared.
    const int64_t before = bearVersion(id);
    EXPECT_EQ(restorer().restore(newest), RestoreOutcome::alreadySo());
    EXPECT_EQ(bearVersion(id), before);
    EXPECT_EQ(passes, 1);
}

TEST_F(RestorerTest, CanonicallyEquivalentTextsAreTheSame) {
    const QString composed = noteWithVersions({QStringLiteral("Caf\u00e9")});
    // The first form has four UTF-16 units and this one five, so a plain QString comparison would
    // call them different and cause a write.
    sim.editNote(composed, QStringLiteral("Cafe\u0301"));
    EXPECT_EQ(restorer().restore(versions(composed).front()), RestoreOutcome::alreadySo());
}

TEST_F(RestorerTest, TheSameTextWithAnAttachmentMissingInBearIsWrittenAndTheAttachmentAdded) {
    const QString text = QStringLiteral("# Trip\nphotos");
    const QString trip = noteWithVersions({text});
    sim.addAttachment(trip, QStringLiteral("beach.png"), "png bytes");
    // Setting the same text again leaves the attachment as the only difference between the two
    // versions compared below.
    sim.editNote(trip, text);
    savePass();
    const int64_t withPhoto = versions(trip).front();
    removeAttachmentInBear(trip, QStringLiteral("beach.png"));
    savePass();
    const int64_t withoutPhoto = versions(trip).front();

    EXPECT_EQ(restorer().restore(withPhoto), RestoreOutcome::restored(withoutPhoto, {}));
    EXPECT_EQ(sim.attachmentNames(trip), std::vector<QString>{"beach.png"});
    // Bear's reference to the added file is replaced by the version's own text.
    EXPECT_EQ(sim.noteText(trip), text);
}

TEST_F(RestorerTest, ANoteChangedBeforeTheFirstReadIsSavedOnceMoreAndThenRestored) {
    // The edit lands after the pass and before the read, so Bear is ahead of the history and a
    // further pass must save the typed text before it is overwritten.
    afterPass = [&](int pass) {
        if (pass == 1)
            sim.editNote(id, QStringLiteral("# Plan\ntyped meanwhile"));
    };
    const auto outcome = restorer().restore(first);
    ASSERT_TRUE(outcome.is(RestoreOutcome::Kind::restored)) << outcome;
    // The replaced version is the one the second pass saved.
    EXPECT_EQ(outcome.replaced, versions(id).at(1));
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\nfirst draft"));
    EXPECT_EQ(passes, 3);
}

TEST_F(RestorerTest, AHistoryThatCannotBeBroughtLevelWritesNothing) {
    // The pass still reports success but stores nothing, so the history stays behind Bear after
    // the second try as well.
    passSaves = false;
    sim.editNote(id, QStringLiteral("# Plan\nnot saved yet"));
    const int64_t before = bearVersion(id);
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::notSaved));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(bearVersion(id), before);

    passes = 0;
    // A pass that reports failure ends the restore at once, without a second try.
    passAnswer = false;
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::notSaved));
    EXPECT_EQ(passes, 1);
}

TEST_F(RestorerTest, ANewestVersionWithoutTextNeverCountsAsLevel) {
    // The history holds the note as locked while Bear shows it readable again.
    sim.lockNote(id);
    // This saves a newest version that has no text. It must not pass as equal to what Bear shows
    // after unlocking, or text that was never saved could be overwritten.
    savePass();
    sim.unlockNote(id);
    passSaves = false;
    passes = 0;
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::notSaved));
    EXPECT_EQ(passes, 2);
}

TEST_F(RestorerTest, ARefusedWriteOnAnUnchangedNoteIsBearsMessage) {
    // The message loses its "Error: " prefix and the trailing line break. As the note itself is
    // unchanged, the refusal is final and no retry follows.
    faults({QStringLiteral("refuse:overwrite=Error: The note could not be saved.\n")});
    EXPECT_EQ(restorer().restore(first), RestoreOutcome::failed(RestoreFailure::bearSaid(
                                             QStringLiteral("The note could not be saved."))));
    EXPECT_EQ(passes, 1);
}

TEST_F(RestorerTest, AWriteWhoseAnswerRunsPastWhatIsKeptIsStillARestore) {
    // The write takes effect before the output overruns, so it is neither reported as a failure
    // nor tried again.
    faults({QStringLiteral("flood-after:overwrite")});
    EXPECT_EQ(restorer().restore(first), RestoreOutcome::restored(newest, {}));
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\nfirst draft"));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(versions(id).size(), 3u);
}

TEST_F(RestorerTest, ANoteEditedDuringBothAttemptsIsChanging) {
    faults({QStringLiteral("edit-between")});
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::changing));
    // One pass before each of the two attempts, and no closing pass, since neither wrote anything.
    EXPECT_EQ(passes, 2);
    // Nothing the person typed was written over.
    EXPECT_TRUE(sim.noteText(id).endsWith(QStringLiteral("Edited meanwhile.\nEdited meanwhile.")));
}

TEST_F(RestorerTest, ANoteEditedOnceWhileWrittenIsWrittenOnTheRetry) {
    faults({QStringLiteral("edit-between")});
    // Clearing the fault after the second pass lets the first attempt meet an edit and the second
    // go through.
    afterPass = [&](int pass) {
        if (pass == 2)
            faults({});
    };
    const auto outcome = restorer().restore(first);
    // Replaced is the edit that the second pass saved.
    EXPECT_EQ(outcome, RestoreOutcome::restored(versions(id).at(1), {}));
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\nfirst draft"));
    EXPECT_EQ(passes, 3);
}

TEST_F(RestorerTest, AReadBackThatDiffersIsNotConfirmedAndNoPassFollows) {
    int reads = 0;
    bear->onRead = [&](const QString& note) {
        // Calls the tool directly, because bear->read() would come back into this function.
        BearText text = bear->tool.read(note);
        // The first read precedes the write; the second is the read-back, the only one altered.
        if (++reads == 2)
            text.content += QStringLiteral(" (Bear changed it)");
        return text;
    };
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::notConfirmed));
    // The write did reach Bear; notConfirmed does not mean that the old text is still there.
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\nfirst draft"));
    EXPECT_EQ(passes, 1);
}

TEST_F(RestorerTest, AttachmentsThatCannotComeBackAreNamedAndTheRestoreStillSucceeds) {
    const QString trip = noteWithVersions({QStringLiteral("# Trip\nphotos")});
    sim.addAttachment(trip, QStringLiteral("beach.png"), "png bytes");
    sim.addAttachment(trip, QStringLiteral("hotel.pdf"), "pdf bytes", AttachmentKind::file);
    savePass();
    const auto withFiles = store->versionContent(versions(trip).front());
    ASSERT_EQ(withFiles->attachments.size(), 2u);
    // With both files removed in Bear, they can only return from the copies that the history
    // keeps.
    removeAttachmentInBear(trip, QStringLiteral("beach.png"));
    removeAttachmentInBear(trip, QStringLiteral("hotel.pdf"));
    sim.editNote(trip, QStringLiteral("# Trip\nno photos"));
    savePass();
    passes = 0;

    // The saved copy of one is gone from disk.
    ASSERT_TRUE(QFile::remove(*withFiles->attachments[0].file));
    auto outcome = restorer().restore(withFiles->version.id);
    // versions() is read after the restore, so index 1 is the "no photos" version that was
    // replaced.
    EXPECT_EQ(outcome, RestoreOutcome::restored(versions(trip).at(1), {QStringLiteral("beach.png")}));
    EXPECT_EQ(sim.attachmentNames(trip), std::vector<QString>{"hotel.pdf"});
    EXPECT_EQ(sim.noteText(trip), withFiles->text);

    // Bear's list cannot be read after the write: every name is reported.
    sim.editNote(trip, QStringLiteral("# Trip\nagain"));
    savePass();
    faults({QStringLiteral("garbage:attachments list")});
    outcome = restorer().restore(withFiles->version.id);
    ASSERT_TRUE(outcome.is(RestoreOutcome::Kind::restored)) << outcome;
    // hotel.pdf came back in the restore above, yet it is named too, because without Bear's list
    // its presence cannot be established.
    EXPECT_EQ(outcome.notBack, (QStringList{"beach.png", "hotel.pdf"}));
}

// The conditions pile up on one note, so the order matters: each new one has to win over those
// before it, and removing the app comes last because nothing can be asked afterwards.
TEST_F(RestorerTest, BearsRefusalsBecomeTheFailuresOfTheSameName) {
    sim.lockNote(id);
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::noteLocked));
    sim.purgeNote(id);
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::noteGone));
    faults({QStringLiteral("hang")});
    // Keeps the hanging tool from using up the fixture's wait of at least several seconds.
    bear->tool.patience = 0.2;
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::noAnswer));
    QDir(bundle()).removeRecursively();
    EXPECT_EQ(restorer().restore(first), failedWith(Kind::bearMissing));
}

TEST(RestoreFailureMapping, HistoryErrorsAreTheirMessages) {
    // Only the message survives for the history's errors; the codes SQLITE_CORRUPT and ENOSPC do
    // not appear in the failure.
    EXPECT_EQ(restoreFailure(SQLiteError(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed"))),
              RestoreFailure::historyUnreadable(QStringLiteral("database disk image is malformed")));
    EXPECT_EQ(restoreFailure(PlatformError(PlatformError::posixDomain, ENOSPC, QStringLiteral("No space"))),
              RestoreFailure::historyUnreadable(QStringLiteral("No space")));
    EXPECT_EQ(restoreFailure(BearRefusal::said(QStringLiteral("no"))),
              RestoreFailure::bearSaid(QStringLiteral("no")));
    // An exception of no special type is also counted as the history's, with what() as its text.
    EXPECT_EQ(restoreFailure(std::runtime_error("odd")),
              RestoreFailure::historyUnreadable(QStringLiteral("odd")));
}
