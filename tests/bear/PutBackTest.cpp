/*
 * Tests putBack(), which brings a note back into Bear from a saved version. The path depends on
 * where the note is: among Bear's notes or archived, nothing is done; in the trash, it is taken
 * out and then given the chosen version if that is not the newest; gone, a new note is made and
 * takes over the saved history. Locked versions go through the import of an encrypted copy instead
 * of a text. The tests compare the whole outcome and then look at Bear's notes, the history and
 * the number of save passes.
 */
#include "RestorerFixture.h"

using namespace quillby;
using namespace quillby::test;

namespace {

using Kind = RestoreFailure::Kind;

// The order of the members matters: saved reads the versions of id, and older and newest read
// saved. The versions come newest first, so the older text "flour" is at the back and "flour,
// sugar" at the front.
struct PutBackTest : RestorerFixture {
    QString id =
        noteWithVersions({QStringLiteral("# Recipe\nflour"), QStringLiteral("# Recipe\nflour, sugar")});
    std::vector<int64_t> saved = versions(id);
    int64_t older = saved.back();
    int64_t newest = saved.front();

    // The outcome of a put back without trouble. A test that expects a version problem or a locked
    // copy beside the note sets that field on the result.
    PutBack record(const QString& noteID, bool asNewNote, bool locked = false) {
        PutBack expected;
        expected.noteID = noteID;
        expected.asNewNote = asNewNote;
        expected.locked = locked;
        return expected;
    }

    // A locked note with two saved versions that left Bear: its id and its newest version.
    std::pair<QString, int64_t> goneLockedNote() {
        const QString secret = noteWithVersions({QStringLiteral("# Secret\none")});
        sim.lockNote(secret);
        // Saved before the note is deleted, or the history would hold its plain version alone and
        // the caller would get an unlocked one.
        savePass();
        sim.deleteNote(secret);
        return {secret, versions(secret).front()};
    }

    // Encrypted content of some other note.
    static LockedCopy otherSecret(const char* bytes) {
        return LockedCopy{QByteArray(bytes), std::nullopt, std::nullopt};
    }

    // The note of the only id that is new among Bear's notes.
    QString newNoteSince(const std::set<QString>& before) {
        std::vector<QString> added;
        for (const QString& note : library.allNoteIDs()) {
            if (!before.contains(note))
                added.push_back(note);
        }
        EXPECT_EQ(added.size(), 1u);
        return added.empty() ? QString() : added.front();
    }
};

} // namespace

// With Bear's bundle removed, a call that got as far as Bear would fail for another reason. Not
// even a save pass runs for a version that is not there.
TEST_F(PutBackTest, AVersionNoLongerInTheHistoryFailsBeforeBearIsAsked) {
    QDir(bundle()).removeRecursively();
    EXPECT_EQ(restorer().putBack(newest + 100),
              RestoreOutcome::failed(RestoreFailure::historyUnreadable(missingVersionText)));
    EXPECT_EQ(passes, 0);
}

TEST_F(PutBackTest, ANoteAmongBearsNotesOrInItsArchiveIsAlreadyInBear) {
    EXPECT_EQ(restorer().putBack(older), RestoreOutcome::alreadyInBear());
    EXPECT_EQ(passes, 1);
    sim.archiveNote(id);
    EXPECT_EQ(restorer().putBack(older), RestoreOutcome::alreadyInBear());
    // The older version was asked for, but the note keeps its newest text: a note that is still in
    // Bear is not changed by a put back.
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Recipe\nflour, sugar"));
}

TEST_F(PutBackTest, ATrashedNoteComesOutWithItsNewestVersionAsItIs) {
    sim.trashNote(id);
    // The pass comes first in the comma expression, so the id read after it is the newest even if
    // trashing the note led to a further version.
    const int64_t newestNow = (savePass(), versions(id).front());
    passes = 0;
    EXPECT_EQ(restorer().putBack(newestNow), RestoreOutcome::putBack(record(id, false)));
    EXPECT_FALSE(sim.note(id)->trashed);
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Recipe\nflour, sugar"));
    // Two passes, where a note that is already in Bear takes one.
    EXPECT_EQ(passes, 2);
}

TEST_F(PutBackTest, ATrashedNoteWithAnOlderChoiceComesOutAndGetsThatVersion) {
    sim.trashNote(id);
    EXPECT_EQ(restorer().putBack(older), RestoreOutcome::putBack(record(id, false)));
    EXPECT_FALSE(sim.note(id)->trashed);
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Recipe\nflour"));
}

// Coming out of the trash and getting the older text are two steps. When the second fails, the
// first stands, so the outcome is still a put back and carries the failure in versionProblem.
TEST_F(PutBackTest, AFailedRestoreAfterTheTrashIsAProblemOfTheVersionNotOfThePutBack) {
    sim.trashNote(id);
    faults({QStringLiteral("edit-between")});
    PutBack expected = record(id, false);
    expected.versionProblem = RestoreFailure::of(Kind::changing);
    EXPECT_EQ(restorer().putBack(older), RestoreOutcome::putBack(expected));
    EXPECT_FALSE(sim.note(id)->trashed);
}

// Success is judged by where the note is afterwards, not by the untrash having been called.
TEST_F(PutBackTest, ANoteStillInTheTrashAfterTheUntrashIsNotConfirmed) {
    sim.trashNote(id);
    faults({QStringLiteral("empty:restore")});
    EXPECT_EQ(restorer().putBack(older), failedWith(Kind::notConfirmed));
}

TEST_F(PutBackTest, ALockedChoiceOutOfTheTrashGoesBesideTheNoteUnlessItIsTheNewest) {
    const QString secret = noteWithVersions({QStringLiteral("# Secret\none")});
    sim.lockNote(secret);
    savePass();
    const int64_t lockedVersion = versions(secret).front();
    sim.trashNote(secret);
    savePass();
    // Locked and newest: out of the trash as it is.
    EXPECT_EQ(restorer().putBack(versions(secret).front()),
              RestoreOutcome::putBack(record(secret, false, true)));

    // Now the newest version is the plain text "two" and the locked one is older. Encrypted
    // content cannot be written over the note, so it arrives as a second note while the first
    // comes out with its own text.
    sim.unlockNote(secret);
    sim.editNote(secret, QStringLiteral("# Secret\ntwo"));
    sim.trashNote(secret);
    savePass();
    // Taken while the note is in the trash. Exactly one id may be new afterwards, so a trashed
    // note has to count as present here.
    const auto before = library.allNoteIDs();
    PutBack beside = record(secret, false, true);
    beside.lockedCopyBeside = true;
    EXPECT_EQ(restorer().putBack(lockedVersion), RestoreOutcome::putBack(beside));
    EXPECT_EQ(sim.noteText(newNoteSince(before)), QStringLiteral("# Secret\none"));
    EXPECT_EQ(sim.noteText(secret), QStringLiteral("# Secret\ntwo"));
}

TEST_F(PutBackTest, ANoteGoneFromBearComesBackAsANewNoteThatTakesOverItsHistory) {
    sim.addAttachment(id, QStringLiteral("cake.png"), "png bytes");
    sim.editNote(id, QStringLiteral("# Recipe\nflour, sugar, eggs\n![](cake.png)"));
    savePass();
    const int64_t chosen = versions(id).front();
    // Kept now, because the history leaves the old id during the call. The new id may have more
    // versions than this, as a save pass can add the new note's own.
    const size_t versionCount = versions(id).size();
    sim.deleteNote(id);
    const auto before = library.allNoteIDs();
    passes = 0;

    const RestoreOutcome outcome = restorer().putBack(chosen);
    const QString newID = newNoteSince(before);
    EXPECT_EQ(outcome, RestoreOutcome::putBack(record(newID, true)));
    EXPECT_EQ(sim.noteText(newID), QStringLiteral("# Recipe\nflour, sugar, eggs\n![](cake.png)"));
    EXPECT_EQ(sim.attachmentNames(newID), std::vector<QString>{"cake.png"});
    EXPECT_TRUE(versions(id).empty());
    EXPECT_GE(versions(newID).size(), versionCount);
    EXPECT_EQ(passes, 1);
}

TEST_F(PutBackTest, ANewNoteWhoseTextCannotBeConfirmedKeepsTheHistoryWhereItWas) {
    sim.deleteNote(id);
    // Alters what is read back, so the new note's text cannot match the chosen version. It calls
    // the tool itself, since bear->read would come back to this hook without end.
    bear->onRead = [&](const QString& note) {
        BearText text = bear->tool.read(note);
        text.content += QStringLiteral("!");
        return text;
    };
    EXPECT_EQ(restorer().putBack(older), failedWith(Kind::notConfirmed));
    // The history moves to the new id once its text is confirmed, so here both versions stay under
    // the old one.
    EXPECT_EQ(versions(id).size(), 2u);
    // The new note stays in Bear.
    EXPECT_EQ(library.allNoteIDs().size(), 1u);
}

// The new note is locked too, and the history follows it as it does for a plain note.
TEST_F(PutBackTest, ALockedNoteGoneFromBearIsImportedAsANewLockedNote) {
    const QString secret = noteWithVersions({QStringLiteral("# Secret\none")});
    sim.lockNote(secret);
    savePass();
    const int64_t lockedVersion = versions(secret).front();
    sim.deleteNote(secret);
    const auto before = library.allNoteIDs();

    const RestoreOutcome outcome = restorer().putBack(lockedVersion);
    const QString newID = newNoteSince(before);
    EXPECT_EQ(outcome, RestoreOutcome::putBack(record(newID, true, true)));
    EXPECT_EQ(sim.noteText(newID), QStringLiteral("# Secret\none"));
    EXPECT_TRUE(versions(secret).empty());
    EXPECT_FALSE(versions(newID).empty());
}

TEST_F(PutBackTest, ALockedNoteGoneFromBearThatIsNotImportedOrNotToldApartKeepsItsHistory) {
    const auto [secret, lockedVersion] = goneLockedNote();

    faults({QStringLiteral("no-import")});
    EXPECT_EQ(restorer(0.3).putBack(lockedVersion), failedWith(Kind::lockedCopyNotSeen));

    // Two locked notes appear while Bear imports, and neither holds the copy's data.
    bear->onOpen = [&](const QString&) {
        sim.importLockedNote(QStringLiteral("One"), otherSecret("one"), std::nullopt);
        sim.importLockedNote(QStringLiteral("Two"), otherSecret("two"), std::nullopt);
    };
    EXPECT_EQ(restorer().putBack(lockedVersion), failedWith(Kind::notConfirmed));
    EXPECT_EQ(versions(secret).size(), 2u);
}

TEST_F(PutBackTest, ANoteMadeWhileBearImportsIsNotTakenForTheImport) {
    struct Case {
        const char* name;
        // Runs as the bundle is handed to Bear; answers the id of the note the person made.
        std::function<QString(const QString& textBundle)> meanwhile;
    };
    // In the first case the person's note is there before the copy, so taking the first new id
    // would be wrong. In the second both are locked and there at once, so the encrypted data has
    // to tell them apart.
    const Case cases[] = {
        {"a plain note, before Bear adds the copy",
         [&](const QString& textBundle) {
             const QString made = sim.createNote(QStringLiteral("# Shopping"));
             faults({QStringLiteral("slow-import=0.5")});
             bear->tool.openWithBear(textBundle);
             return made;
         }},
        {"a locked note beside the copy",
         [&](const QString& textBundle) {
             const QString made =
                 sim.importLockedNote(QStringLiteral("Diary"), otherSecret("diary"), std::nullopt);
             importTextBundle(sim, textBundle);
             return made;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new note for each case, since a put back that succeeds moves the history away from the
        // old id.
        const auto [secret, lockedVersion] = goneLockedNote();
        const std::vector<int64_t> history = versions(secret);
        QString made;
        bear->onOpen = [&](const QString& textBundle) { made = c.meanwhile(textBundle); };

        const RestoreOutcome outcome = restorer().putBack(lockedVersion);
        ASSERT_TRUE(outcome.is(RestoreOutcome::Kind::putBack)) << outcome;
        const QString copy = outcome.back.noteID;
        EXPECT_NE(copy, made);
        EXPECT_EQ(sim.noteText(copy), QStringLiteral("# Secret\none"));
        EXPECT_TRUE(versions(secret).empty());
        const std::vector<int64_t> moved = versions(copy);
        // Each version must be found again by its own id; the count alone could be met by versions
        // saved later.
        for (const int64_t version : history)
            EXPECT_NE(std::find(moved.begin(), moved.end(), version), moved.end())
                << "the history moved onto the import";
        // Clears the delay set by the first case, which would otherwise still hold in the next
        // one.
        faults({});
    }
}
