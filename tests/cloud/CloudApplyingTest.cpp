/*
 * Runs CloudApplying against a simulated Bear and checks where a change from the cloud lands: in
 * the named note, in a new note, or in a duplicate tagged #duplicate. The fixture hands it a tool
 * for Bear and four hooks, which ask for a save, record a credit, take a credit back and look for
 * a note made earlier. Credits keep the note's text at that moment, so the order of crediting and
 * writing is checked too. Further tests make Bear hang, refuse or disappear, and some then apply
 * the same change again to see that nothing is written twice.
 */
#include "cloud/CloudApplying.h"

#include "SimulatedBear.h"
#include "cloud/BearNoteSource.h"

#include <QDir>

using namespace quillby;
using namespace quillby::test;

namespace {

using Landed = CloudApplying::Landed;

// What the hooks were told, in order. A credit records the text its note had at that moment.
struct Credit {
    QString note;
    QString name;
    QString textThen;
    bool operator==(const Credit&) const = default;
};

// Lets GoogleTest print a credit readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Credit& credit) {
    return out << "Credit(" << credit.note.toStdString() << ", " << credit.name.toStdString() << ", \""
               << credit.textThen.toStdString() << "\")";
}

// The cases lean on this text: "Milk" and "bread" occur once, "a" is in three words, and "zzz"
// both ends the note and holds "zz" overlapping itself.
const QString groceries = QStringLiteral("# Plan\nMilk and bread, zzz");

struct CloudApplyingTest : SimulatedBear {
    BearTool tool{5.0};
    // What the save hook answers. On false, apply must throw before it touches Bear.
    bool level = true;
    int saves = 0;
    std::vector<Credit> credits;
    QStringList withdrawn;
    const BearNoteSource source{BearLibrary(sim.dataFolder)};
    // The hooks reach noteID and the lists through this, although noteID is declared further down.
    // That works because they run inside apply, which is called once the fixture is complete.
    CloudApplying applying{
        tool,
        [this] {
            ++saves;
            return level;
        },
        [this](const QString& id, const QString& name) {
            // The text is read from the simulated Bear inside the hook. A credit given before a
            // write therefore holds the old text, and one given after a creation holds the text of
            // the new note.
            credits.push_back({label(id), name, textOf(id)});
        },
        [this](const QString& id) { withdrawn.append(label(id)); },
        [this](const QString& text, Seconds since) { return source.findMade(text, since); }};
    QString noteID = sim.createNote(groceries);
    std::set<QString> sent{noteID};
    // Taken after noteID is created, so the named note does not count as made. Tests that expect
    // several new notes take it again in between, since madeNote reports whatever is outside this
    // set.
    std::set<QString> before = noteIDs();

    std::set<QString> noteIDs() {
        std::set<QString> ids;
        for (const auto& note : sim.notes())
            ids.insert(note.id);
        return ids;
    }
    // The one note the call made, if any.
    std::optional<QString> madeNote() {
        // A second new note fails the test in here, so a caller that asks for the made note also
        // checks that it was not made twice.
        std::optional<QString> made;
        for (const QString& id : noteIDs()) {
            if (!before.contains(id)) {
                EXPECT_FALSE(made) << "more than one note was made";
                made = id;
            }
        }
        return made;
    }
    QString label(const QString& id) {
        // Ids become two fixed words, so that the expected credits can be written down before the
        // made note has an id.
        return id == noteID ? QStringLiteral("named") : QStringLiteral("made");
    }
    QString textOf(const QString& id) { return sim.note(id) ? sim.noteText(id) : QStringLiteral("(none)"); }

    CloudChange change(const QString& kind) {
        // Leaves text, find, replacement, result, tags and title unset. A test fills in what its
        // kind needs, and resets noteID or by where their absence is the point.
        CloudChange c;
        c.id = 7;
        c.noteID = noteID;
        c.kind = kind;
        c.by = QStringLiteral("Claude");
        return c;
    }
};

// Catches NotSavedFirst alone, so another exception leaves the helper and fails the test instead
// of passing for this one.
template <typename Call> bool throwsNotSavedFirst(Call call) {
    try {
        call();
    } catch (const NotSavedFirst&) {
        return true;
    }
    return false;
}

} // namespace

TEST_F(CloudApplyingTest, NothingIsWrittenOrCreditedWhenTheHistoryIsNotLevel) {
    level = false;
    EXPECT_TRUE(throwsNotSavedFirst([&] { applying.apply(change(QStringLiteral("add")), sent); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(sim.noteText(noteID), groceries);
    EXPECT_EQ(noteIDs(), before);
    EXPECT_TRUE(credits.empty());
}

TEST_F(CloudApplyingTest, ACreateAddsTheTagsItsTextLacks) {
    struct Case {
        std::optional<QString> text;
        std::optional<QStringList> tags;
        QString made;
    };
    // In the first row the text already has #work, so just #home is added, after a blank line. A
    // tag with a space is closed by a second #, as in "#my list#". Capitals count: "#Work" does
    // not stand for "work", so "#work" is added. Without text the note begins with the blank line,
    // and without text or tags an empty note is still made.
    const std::vector<Case> cases = {
        {QStringLiteral("Plan #work"), QStringList{"work", "home"}, QStringLiteral("Plan #work\n\n#home")},
        {std::nullopt, QStringList{"my list"}, QStringLiteral("\n\n#my list#")},
        {QStringLiteral("See #work"), QStringList{"wor"}, QStringLiteral("See #work")},
        {QStringLiteral("See #Work"), QStringList{"work", "a", "b c"},
         QStringLiteral("See #Work\n\n#work #a #b c#")},
        {QStringLiteral("Just this"), std::nullopt, QStringLiteral("Just this")},
        {std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        credits.clear();
        before = noteIDs();
        CloudChange create = change(QStringLiteral("create"));
        create.text = c.text;
        create.tags = c.tags;
        // A create does not need its note among the sent ones, so the set is empty. The change
        // still carries noteID, and the check after the loop shows that the named note is left
        // alone.
        EXPECT_EQ(applying.apply(create, {}), Landed::newNote);
        const auto made = madeNote();
        ASSERT_TRUE(made);
        EXPECT_EQ(sim.noteText(*made), c.made);
        EXPECT_EQ(credits, (std::vector<Credit>{{"made", "Claude", c.made}}));
    }
    EXPECT_EQ(sim.noteText(noteID), groceries);
}

TEST_F(CloudApplyingTest, AChangeLandsInPlaceOrAsADuplicateWithTheCreditsInOrder) {
    struct Case {
        const char* why;
        CloudChange change;
        bool sentNote;
        Landed landed;
        QString namedAfter;
        std::optional<QString> made;
        std::vector<Credit> credits;
    };
    // Starts from the plain change of the given kind and lets shape alter it, so that a row shows
    // just what sets it apart.
    const auto with = [&](const char* kind, auto shape) {
        CloudChange c = change(QString::fromLatin1(kind));
        shape(c);
        return c;
    };
    const auto nothing = [](CloudChange&) {};
    // A duplicate without a result says what the change meant for the named note.
    const auto notWritten = [&](const char* what) {
        // Without a title the note's id stands between the quotation marks. For an add of "Eggs"
        // the note holds the heading with the id, the sentence about Bear, "Add at the end:",
        // "Eggs", and #duplicate after a blank line.
        return QStringLiteral("# A change from Claude for \u201c") + noteID +
               QStringLiteral(
                   "\u201d\nQuillby could not write this change into the note in Bear, so it keeps "
                   "it here.\n\n") +
               QString::fromUtf8(what) + QStringLiteral("\n\n#duplicate");
    };
    // Holds the text from before the change, which proves that the named note is credited before
    // it is written. Rows that end in a duplicate expect it too, followed by the credit of the
    // made note, unless the named note was not sent or the change names none.
    const Credit namedFirst{"named", "Claude", groceries};
    const std::vector<Case> cases = {
        {"an add",
         with("add", [](CloudChange& c) { c.text = QStringLiteral("Eggs"); }),
         true,
         Landed::inPlace,
         groceries + "\nEggs",
         std::nullopt,
         {namedFirst}},
        {"a replace",
         with("replace",
              [](CloudChange& c) {
                  c.find = QStringLiteral("Milk");
                  c.replace = QStringLiteral("Oat milk");
              }),
         true,
         Landed::inPlace,
         "# Plan\nOat milk and bread, zzz",
         std::nullopt,
         {namedFirst}},
        {"a replace without a replacement",
         with("replace", [](CloudChange& c) { c.find = QStringLiteral(" and bread"); }),
         true,
         Landed::inPlace,
         "# Plan\nMilk, zzz",
         std::nullopt,
         {namedFirst}},
        {"a find overlapping itself is there once",
         with("replace",
              [](CloudChange& c) {
                  // "zz" fits into "zzz" at two places that overlap. Counted without overlap it is
                  // there once, so the replace goes ahead at the first place: "Z" and the
                  // remaining "z" give "Zz".
                  c.find = QStringLiteral("zz");
                  c.replace = QStringLiteral("Z");
              }),
         true,
         Landed::inPlace,
         "# Plan\nMilk and bread, Zz",
         std::nullopt,
         {namedFirst}},
        {"a find there twice",
         with("replace",
              [](CloudChange& c) {
                  // "a" is in "Plan", "and" and "bread", so it is open which one is meant, and the
                  // note stays as it was. The duplicate takes the result, which goes before the
                  // text.
                  c.find = QStringLiteral("a");
                  c.result = QStringLiteral("The whole result");
                  c.text = QStringLiteral("The text");
              }),
         true,
         Landed::duplicate,
         groceries,
         "The whole result\n\n#duplicate",
         {namedFirst, {"made", "Claude", "The whole result\n\n#duplicate"}}},
        {"a find not there",
         with("replace",
              [](CloudChange& c) {
                  // With no result the duplicate is put together from find and replace. The text
                  // is set to show that it has no part in a replace, and the missing replacement
                  // leaves nothing after "With:".
                  c.find = QStringLiteral("Cheese");
                  c.text = QStringLiteral("The text");
              }),
         true,
         Landed::duplicate,
         groceries,
         notWritten("Replace:\nCheese\n\nWith:\n"),
         {namedFirst, {"made", "Claude", notWritten("Replace:\nCheese\n\nWith:\n")}}},
        {"an empty find",
         with("replace", [](CloudChange& c) { c.find = QString(); }),
         true,
         Landed::duplicate,
         groceries,
         notWritten("Replace:\n\n\nWith:\n"),
         {namedFirst, {"made", "Claude", notWritten("Replace:\n\n\nWith:\n")}}},
        {"another kind",
         with("rewrite", nothing),
         true,
         Landed::duplicate,
         groceries,
         notWritten("Change (rewrite):\n"),
         {namedFirst, {"made", "Claude", notWritten("Change (rewrite):\n")}}},
        {"a create with a capital C",
         with("Create", [](CloudChange& c) { c.text = QStringLiteral("New"); }),
         true,
         Landed::duplicate,
         groceries,
         notWritten("Change (Create):\nNew"),
         {namedFirst, {"made", "Claude", notWritten("Change (Create):\nNew")}}},
        {"a note not sent",
         with("add", [](CloudChange& c) { c.text = QStringLiteral("Eggs"); }),
         false,
         Landed::duplicate,
         groceries,
         notWritten("Add at the end:\nEggs"),
         {{"made", "Claude", notWritten("Add at the end:\nEggs")}}},
        {"no note named",
         with("add",
              [](CloudChange& c) {
                  // Without a named note there is nothing to credit but the duplicate, and its
                  // heading leaves out the "for" part.
                  c.noteID.reset();
                  c.text = QStringLiteral("Eggs");
              }),
         true,
         Landed::duplicate,
         groceries,
         QStringLiteral("# A change from Claude\nQuillby could not write this change into the note in "
                        "Bear, so it keeps it here.\n\nAdd at the end:\nEggs\n\n#duplicate"),
         {{"made", "Claude",
           QStringLiteral("# A change from Claude\nQuillby could not write this change into the note in "
                          "Bear, so it keeps it here.\n\nAdd at the end:\nEggs\n\n#duplicate")}}},
        {"no writer named",
         with("add",
              [](CloudChange& c) {
                  c.by.reset();
                  c.text = QStringLiteral("Eggs");
              }),
         true,
         Landed::inPlace,
         groceries + "\nEggs",
         std::nullopt,
         {{"named", "an AI", groceries}}},
    };
    for (const Case& c : cases) {
        // Rows that land in place change the note, so it is put back here. Otherwise a find would
        // be counted in the text left by the row before.
        sim.editNote(noteID, groceries);
        credits.clear();
        before = noteIDs();
        EXPECT_EQ(applying.apply(c.change, c.sentNote ? sent : std::set<QString>{}), c.landed) << c.why;
        EXPECT_EQ(sim.noteText(noteID), c.namedAfter) << c.why;
        const auto made = madeNote();
        EXPECT_EQ(made ? std::optional(sim.noteText(*made)) : std::nullopt, c.made) << c.why;
        EXPECT_EQ(credits, c.credits) << c.why;
    }
    // A duplicate is not a failure: the credit of the named note stands even where its text was
    // left unwritten.
    EXPECT_TRUE(withdrawn.isEmpty());
}

TEST_F(CloudApplyingTest, ANoteGoneOrLockedInBearTakesTheChangeAsADuplicate) {
    // Reading the note is answered with an error that says it does not exist, while creating one
    // still works. This error leads to a duplicate, unlike "busy" in a later test, which ends the
    // call.
    faults({QStringLiteral("error:cat=note_not_found")});
    // Without a result the duplicate is built from the change, never left empty.
    CloudChange replace = change(QStringLiteral("replace"));
    replace.title = QStringLiteral("Plan");
    replace.find = QStringLiteral("Milk");
    replace.replace = QStringLiteral("Oat milk");
    const QString kept = QStringLiteral(
        "# A change from Claude for \u201cPlan\u201d\nQuillby could not write this change into the note in "
        "Bear, so it keeps it here.\n\nReplace:\nMilk\n\nWith:\nOat milk\n\n#duplicate");
    EXPECT_EQ(applying.apply(replace, sent), Landed::duplicate);
    ASSERT_TRUE(madeNote());
    EXPECT_EQ(sim.noteText(*madeNote()), kept);
    faults({});

    sim.lockNote(noteID);
    before = noteIDs();
    // Without writer and title the duplicate differs from kept in one stretch: the writer becomes
    // "an AI" and the title becomes the note's id. The expected text below is made by replacing
    // that stretch.
    replace.by.reset();
    replace.title.reset();
    EXPECT_EQ(applying.apply(replace, sent), Landed::duplicate);
    ASSERT_TRUE(madeNote());
    EXPECT_EQ(sim.noteText(*madeNote()), QString(kept).replace(QStringLiteral("Claude for \u201cPlan"),
                                                               QStringLiteral("an AI for \u201c") + noteID));
    EXPECT_EQ(sim.noteText(noteID), groceries);
    // Both named notes keep their credits; so do both duplicates.
    EXPECT_EQ(credits.size(), 4u);
    EXPECT_TRUE(withdrawn.isEmpty());
}

TEST_F(CloudApplyingTest, AReplaceOverTheTypingOfThePersonFailsAndTheNextRunReplacesAgainstIt) {
    // The note gains a line between its reading and its writing. The overwrite is refused, so the
    // typed line survives, no duplicate is made, and the credit given beforehand is withdrawn.
    faults({QStringLiteral("edit-between")});
    CloudChange replace = change(QStringLiteral("replace"));
    replace.find = QStringLiteral("bread");
    replace.replace = QStringLiteral("butter");
    const auto refusal = refusalOf([&] { applying.apply(replace, sent); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, BearRefusal::Kind::said);
    const QString typed = groceries + QStringLiteral("\nEdited meanwhile.");
    EXPECT_EQ(sim.noteText(noteID), typed);
    EXPECT_EQ(noteIDs(), before);
    EXPECT_EQ(withdrawn, QStringList{QStringLiteral("named")});

    faults({});
    EXPECT_EQ(applying.apply(replace, sent), Landed::inPlace);
    EXPECT_EQ(sim.noteText(noteID), QStringLiteral("# Plan\nMilk and butter, zzz\nEdited meanwhile."));
    // Both calls asked for a save, the failed one included.
    EXPECT_EQ(saves, 2);
}

TEST_F(CloudApplyingTest, AFailingBearEndsTheCallAndOnlyAWriteThatMayHaveLandedKeepsItsCredit) {
    struct Case {
        QString fault;
        const char* kind;
        BearRefusal::Kind refusal;
        bool creditKept;
    };
    // A hang while appending or overwriting leaves open whether the text arrived, so the credit
    // stays. A hang while reading has written nothing, and a refusal is a clear no, so there the
    // credit goes back. In the last row the named note is credited first, and then its duplicate
    // cannot be created.
    const std::vector<Case> cases = {
        {QStringLiteral("hang:append"), "add", BearRefusal::Kind::noAnswer, true},
        {QStringLiteral("hang:overwrite"), "replace", BearRefusal::Kind::noAnswer, true},
        {QStringLiteral("hang:cat"), "replace", BearRefusal::Kind::noAnswer, false},
        {QStringLiteral("refuse:append=Bear is busy."), "add", BearRefusal::Kind::said, false},
        {QStringLiteral("error:cat=busy"), "replace", BearRefusal::Kind::said, false},
        {QStringLiteral("refuse:create=No room."), "rewrite", BearRefusal::Kind::said, false},
    };
    BearTool impatient(hangingToolWait);
    // Takes over the hooks of applying, so its saves, credits and withdrawals land in the same
    // members. It differs in the tool, whose wait is hangingToolWait, so that a hang ends as
    // noAnswer.
    CloudApplying quick{impatient, applying.saveFirst, applying.expect, applying.withdraw, applying.findMade};
    for (const Case& c : cases) {
        faults({c.fault});
        withdrawn.clear();
        CloudChange failing = change(QString::fromLatin1(c.kind));
        failing.find = QStringLiteral("Milk");
        const auto refusal = refusalOf([&] { quick.apply(failing, sent); });
        ASSERT_TRUE(refusal) << c.fault.toStdString();
        EXPECT_EQ(refusal->kind, c.refusal) << c.fault.toStdString();
        EXPECT_EQ(withdrawn.isEmpty(), c.creditKept) << c.fault.toStdString();
    }
}

TEST_F(CloudApplyingTest, AChangeThatMayHaveLandedIsWrittenOnlyWhenTheNoteLacksIt) {
    struct Case {
        QString fault;
        const char* kind;
        QString text;
        bool landed;
        // Of a "replace".
        QString replace = QStringLiteral("butter");
    };
    // "bread rolls" holds "bread", so the find is still there once after a write that landed, and
    // replacing again would give "bread rolls rolls". Finding "bread" therefore does not prove
    // that the change is still to be made.
    const QString rolls = QStringLiteral("# Plan\nMilk and bread rolls, zzz");
    // "hang-after" writes and then gives no answer, while "hang" gives none and has not written.
    // The first call sees noAnswer in both cases, so the second has to find out from the note.
    const std::vector<Case> cases = {
        {QStringLiteral("hang-after:append"), "add", groceries + QStringLiteral("\nButter."), true},
        {QStringLiteral("hang-after:overwrite"), "replace", QStringLiteral("# Plan\nMilk and butter, zzz"),
         true},
        {QStringLiteral("hang:append"), "add", groceries + QStringLiteral("\nButter."), false},
        {QStringLiteral("hang:overwrite"), "replace", QStringLiteral("# Plan\nMilk and butter, zzz"), false},
        // A replacement that holds the text it replaces.
        {QStringLiteral("hang-after:overwrite"), "replace", rolls, true, QStringLiteral("bread rolls")},
        {QStringLiteral("hang:overwrite"), "replace", rolls, false, QStringLiteral("bread rolls")},
    };
    BearTool impatient(hangingToolWait);
    CloudApplying quick{impatient, applying.saveFirst, applying.expect, applying.withdraw, applying.findMade};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fault + u' ' + c.replace).toStdString());
        sim.editNote(noteID, groceries);
        CloudChange again = change(QString::fromLatin1(c.kind));
        again.text = QStringLiteral("Butter.");
        again.find = QStringLiteral("bread");
        again.replace = c.replace;
        faults({c.fault});
        const auto refusal = refusalOf([&] { quick.apply(again, sent); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, BearRefusal::Kind::noAnswer);
        faults({});
        // Drops the credit of the first call. What is there afterwards shows whether the second
        // one wrote, because a change already found in the note is not credited again.
        credits.clear();
        // The third argument tells apply that an earlier try may have landed, so it compares the
        // note with the change before it writes.
        EXPECT_EQ(applying.apply(again, sent, true), Landed::inPlace);
        EXPECT_EQ(sim.noteText(noteID), c.text);
        EXPECT_EQ(madeNote(), std::nullopt);
        EXPECT_EQ(credits.empty(), c.landed);
    }
}

TEST_F(CloudApplyingTest, WithoutBearEveryKindEndsTheCallBeforeAnythingIsCredited) {
    ASSERT_TRUE(QDir(bundle()).removeRecursively());
    for (const char* kind : {"create", "add"}) {
        EXPECT_EQ(refusalOf([&] { applying.apply(change(QString::fromLatin1(kind)), sent); }),
                  BearRefusal::bearMissing())
            << kind;
    }
    // The add credited its note before Bear was asked, and takes the credit back.
    EXPECT_EQ(credits.size(), 1u);
    EXPECT_EQ(withdrawn, QStringList{QStringLiteral("named")});
}

TEST_F(CloudApplyingTest, ADuplicateIsTaggedSoThatItIsNeverCaught) {
    CloudChange odd = change(QStringLiteral("rewrite"));
    // The text brings a tag of its own. The search below asks for both #work and #duplicate and
    // must still leave this note out.
    odd.text = QStringLiteral("# Odd\n#work");
    EXPECT_EQ(applying.apply(odd, sent), Landed::duplicate);
    const auto made = madeNote();
    ASSERT_TRUE(made);
    EXPECT_TRUE(sim.noteText(*made).endsWith(QStringLiteral("\n\n#duplicate")));
    EXPECT_EQ(sim.tags(*made),
              (std::vector<std::optional<QString>>{QStringLiteral("work"), QStringLiteral("duplicate")}));
    const BearNoteSource source{BearLibrary(sim.dataFolder)};
    for (const CaughtNote& note :
         source.catchNotes({QStringLiteral("work"), QStringLiteral("duplicate")}, {}))
        EXPECT_NE(note.id, *made);
}

TEST_F(CloudApplyingTest, ANoteAnEarlierTryMayHaveMadeIsLookedForBeforeItIsMadeAgain) {
    CloudChange create = change(QStringLiteral("create"));
    create.text = QStringLiteral("Shopping");
    create.tags = QStringList{QStringLiteral("home")};
    CloudChange unsent = change(QStringLiteral("add"));
    unsent.text = QStringLiteral("Eggs");
    BearTool impatient(hangingToolWait);
    CloudApplying quick{impatient, applying.saveFirst, applying.expect, applying.withdraw, applying.findMade};
    for (const auto& [kind, made, landed] : {std::tuple{"create", create, Landed::newNote},
                                             std::tuple{"duplicate", unsent, Landed::duplicate}}) {
        SCOPED_TRACE(kind);
        before = noteIDs();
        credits.clear();
        // Read before the first try, so the note made by that try is not older than this time and
        // can be found from it.
        const Seconds firstTry = currentTime();
        faults({QStringLiteral("hang-after:create")});
        CloudApplying::Try attempt;
        // No note counts as sent here, so the add becomes a duplicate. The hang comes after the
        // creation: the note exists, the outcome is unknown, and attempt.writing tells that the
        // call had got as far as writing.
        const auto refusal = refusalOf([&] { quick.apply(made, {}, std::nullopt, &attempt); });
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->outcomeUnknown());
        EXPECT_TRUE(attempt.writing);
        faults({});
        ASSERT_TRUE(madeNote());
        // Finds the note of the first try by its text and reports it as landed. The credits stay
        // empty, since the first call got no answer and this one creates nothing.
        EXPECT_EQ(applying.apply(made, {}, firstTry), landed);
        EXPECT_TRUE(madeNote()) << "made twice";
        EXPECT_TRUE(credits.empty());
        // A note of the same text made before the first try is not the one it made.
        EXPECT_EQ(applying.apply(made, {}, currentTime()), landed);
        // The call above searched from a time after the first note was made, so it did not take
        // that note for its own and made another. That is two more than in before.
        EXPECT_EQ(noteIDs().size(), before.size() + 2);
    }
}

TEST_F(CloudApplyingTest, AnAddLandedOnlyWhereBearPutsTheText) {
    struct Case {
        QString note;
        QString added;
        QString after;
    };
    // An add belongs on a line of its own. "zzz" ends the groceries note, but within the line
    // "Milk and bread, zzz", so it does not count as added. A note that already ends in a line
    // break gets no second one, and an empty note gets none in front.
    const std::vector<Case> cases = {
        // The text ends the note, but on a line of the person's own: the add is still to be made.
        {groceries, QStringLiteral("zzz"), groceries + QStringLiteral("\nzzz")},
        {groceries + QStringLiteral("\nzzz"), QStringLiteral("zzz"), groceries + QStringLiteral("\nzzz")},
        {groceries + QStringLiteral("\n"), QStringLiteral("Eggs"), groceries + QStringLiteral("\nEggs")},
        {QString(), QStringLiteral("Eggs"), QStringLiteral("Eggs")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.toStdString() + " + " + c.added.toStdString());
        sim.editNote(noteID, c.note);
        CloudChange add = change(QStringLiteral("add"));
        add.text = c.added;
        // A start time of 0 reports an earlier try that may have landed, so apply first looks for
        // the text at the end of the note. The same call is repeated below and must find what this
        // one left.
        EXPECT_EQ(applying.apply(add, sent, Seconds(0)), Landed::inPlace);
        EXPECT_EQ(sim.noteText(noteID), c.after);
        EXPECT_EQ(applying.apply(add, sent, Seconds(0)), Landed::inPlace);
        EXPECT_EQ(sim.noteText(noteID), c.after) << "added twice";
    }
}
