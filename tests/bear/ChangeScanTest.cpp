/*
 * Checks how one scan of Bear's database sorts notes into loaded, held, lock gone and gone, and
 * which columns feed a note's change mark and its lock signature. The tests build notes through
 * the simulator, alter rows with SQL and call scan with the maps and sets that a history would
 * supply. markOf builds on signsOf, because a mark can be read only from a loaded note, and a
 * plain note passed as saved locked loads only when its current signature is passed as confirmed.
 * outcomeOf folds the scan's lists into one comparable value, which the table-driven tests match
 * against an expected one.
 */
#include "BearFixture.h"

#include <algorithm>
#include <functional>

using namespace quillby;
using namespace quillby::test;

namespace {

// Both helpers scan again on each call and so describe the row as it stands at that moment. A test
// that compares before and after must keep the earlier value in a variable before it changes the
// row.
struct ChangeScanTest : BearFixture {
    // The note's lock signature, from the scan's held list when the history holds it as locked.
    QString signsOf(const QString& id) {
        // Passing the id as saved locked is what makes even a plain note turn up in the held list,
        // where its signature can be read.
        for (const HeldNote& held : scan({}, {id}).held) {
            if (held.id == id)
                return held.signs;
        }
        // A note that is not held gives a null string. An encrypted note is such a case: it loads
        // although the history has it as locked.
        return {};
    }

    // The note's change mark, from the scan's loaded list once any unlock is confirmed.
    QString markOf(const QString& id) {
        // This takes two scans: signsOf reads the current signature, and the second scan gets it
        // back as the confirmed unlock, which moves the note from held to loaded.
        for (const auto& [note, mark] : scan({}, {id}, {{id, signsOf(id)}}).loaded) {
            if (note.id == id)
                return mark;
        }
        // Reached when the note did not load, for example because it carries lock signs without
        // encryption and stays held whatever is confirmed.
        return {};
    }
};

// Where the scan put one note.
struct Outcome {
    bool loaded = false;
    // Empty means the note was not held. Otherwise it was held, and the value is the entry's
    // cannotTell flag, so "not held" and "held with false" stay apart in comparisons.
    std::optional<bool> heldCannotTell;
    bool lockGone = false;
    bool gone = false;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the same namespace as Outcome.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{loaded " << o.loaded << ", held "
               << (o.heldCannotTell ? (*o.heldCannotTell ? "cannot tell" : "unconfirmed") : "no")
               << ", lockGone " << o.lockGone << ", gone " << o.gone << "}";
}

// With confirmingUnlock the note is expected in two lists at once: loaded, and lockGone because
// the scan itself accepted the unlock.
Outcome wasLoaded(bool confirmingUnlock = false) {
    Outcome outcome;
    outcome.loaded = true;
    outcome.lockGone = confirmingUnlock;
    return outcome;
}

// True stands for lock signs on a note that is not encrypted, false for a lock that seems to be
// gone but has not been confirmed.
Outcome wasHeld(bool cannotTell) {
    Outcome outcome;
    outcome.heldCannotTell = cannotTell;
    return outcome;
}

Outcome wasGone() {
    Outcome outcome;
    outcome.gone = true;
    return outcome;
}

// Fills every field from its own list, so comparing with an expected Outcome also proves that the
// note is absent from the lists it should not be in.
Outcome outcomeOf(const ChangeScan& scan, const QString& id) {
    Outcome outcome;
    outcome.loaded =
        std::any_of(scan.loaded.begin(), scan.loaded.end(), [&](const auto& e) { return e.first.id == id; });
    for (const HeldNote& held : scan.held) {
        if (held.id == id)
            outcome.heldCannotTell = held.cannotTell;
    }
    outcome.lockGone = std::any_of(scan.lockGone.begin(), scan.lockGone.end(),
                                   [&](const HeldNote& h) { return h.id == id; });
    outcome.gone = std::find(scan.gone.begin(), scan.gone.end(), id) != scan.gone.end();
    return outcome;
}

} // namespace

// The other tests compare marks with markDigest itself and would not notice a different hash or
// upper-case digits. These literal digests tie the function to a value from outside.
TEST(MarkDigest, IsTheLowercaseSHA256OfTheUTF8Bytes) {
    EXPECT_EQ(markDigest(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(markDigest(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST_F(ChangeScanTest, TheMarkIsTheDigestOfTheTextSQLiteBuilds) {
    const QString id = sim.createNote(QStringLiteral("# Trip\ncafé"));
    const QString kept = sim.addAttachment(id, QStringLiteral("a.png"), "a");
    const QString unused = sim.addAttachment(id, QStringLiteral("b.png"), "b");
    const int64_t key = pk(id);
    // Attachments get rising keys, so MAX(Z_PK) picks the one added last, b.png. The NULL in
    // ZDOWNLOADED must read as 0.
    change(QStringLiteral("UPDATE ZSFNOTEFILE SET ZUNUSED = 1, ZDOWNLOADED = NULL WHERE ZNOTE = ? AND Z_PK = "
                          "(SELECT MAX(Z_PK) FROM ZSFNOTEFILE)"),
           key);
    // A title with an invalid byte and a NUL inside: read by its byte count, the bad byte replaced.
    change(QStringLiteral(
               "UPDATE ZSFNOTE SET ZMODIFICATIONDATE = 700000000.5, ZTITLE = CAST(X'54FF0072' AS TEXT), "
               "ZTEXT = 'café', ZARCHIVED = 1 WHERE Z_PK = ?"),
           key);
    // The title's four bytes give four characters: 54 is T, the invalid FF becomes U+FFFD, 00
    // stays as a NUL and 72 is r. Reading it as a C string would stop at the NUL and lose the r.
    const QString title = QStringLiteral("T") + QChar(0xFFFD) + QChar(u'\0') + QStringLiteral("r");
    // The 1 in third place is the archived flag. The 5 is the byte length of 'café', whose é takes
    // two bytes, and the -1 stands for missing encrypted data. Each attachment adds its id with
    // the downloaded, unused and deleted flags: 1:0:0 for a.png and 0:1:0 for b.png after the
    // update above.
    const QString text = QStringLiteral("700000000.5|0|1|0|5|-1|") + title + QStringLiteral("|") + kept +
                         QStringLiteral(":1:0:0,") + unused + QStringLiteral(":0:1:0");
    EXPECT_EQ(markOf(id), markDigest(text));

    change(QStringLiteral(
               "UPDATE ZSFNOTE SET ZMODIFICATIONDATE = NULL, ZTITLE = NULL, ZTEXT = NULL, ZARCHIVED = NULL "
               "WHERE Z_PK = ?"),
           key);
    // With the columns NULL and no attachments left, date and flags read as 0, both lengths as -1,
    // and title and attachment list as nothing. The -1 keeps a NULL text apart from an empty one,
    // whose length is 0.
    change(QStringLiteral("DELETE FROM ZSFNOTEFILE WHERE ZNOTE = ?"), key);
    EXPECT_EQ(markOf(id), markDigest(QStringLiteral("0|0|0|0|-1|-1||")));
}

TEST_F(ChangeScanTest, TheLockSignatureIsPlainText) {
    const QString id = sim.createNote(QStringLiteral("note"));
    // On a plain note only the locked flag prints a value, 0. The other four fields stay empty but
    // keep their separators.
    EXPECT_EQ(signsOf(id), QStringLiteral("|0|||"));
    change(QStringLiteral("UPDATE ZSFNOTE SET ZENCRYPTIONDATE = 700000000.5, ZLOCKED = 1, ZPASSWORD = 3, "
                          "ZENCRYPTIONUNIQUEIDENTIFIER = 'KEY', ZENCRYPTEDDATA = X'0102' WHERE Z_PK = ?"),
           pk(id));
    // The last field is the byte length of the encrypted data, 2 for X'0102', not the data itself.
    // ZENCRYPTED was never set, so the scan sees lock signs without encryption and sets cannotTell
    // to true.
    EXPECT_EQ(scan().held, (std::vector{HeldNote{id, QStringLiteral("700000000.5|1|3|KEY|2"), true}}));
}

TEST_F(ChangeScanTest, MarksChangeExactlyWhenBearsSignatureColumnsChange) {
    // One change to a note. The single placeholder in sql and before is bound to the note's key,
    // used as Z_PK for the note or as ZNOTE for its attachments.
    struct Case {
        const char* name;
        const char* sql;
        bool changes;
        // Brings the note to the state the change starts from.
        const char* before = nullptr;
    };
    // The text rows show that length is counted in bytes: replacing a with ä keeps the number of
    // characters but adds a byte for each, while upper() on ASCII text alters the content and not
    // the length. The SQL leaves the modification date alone, so the mark cannot change through it
    // by accident.
    const Case cases[] = {
        {"modification date", "UPDATE ZSFNOTE SET ZMODIFICATIONDATE = ZMODIFICATIONDATE + 1 WHERE Z_PK = ?",
         true},
        {"trashed", "UPDATE ZSFNOTE SET ZTRASHED = 1 WHERE Z_PK = ?", true},
        {"archived", "UPDATE ZSFNOTE SET ZARCHIVED = 1 WHERE Z_PK = ?", true},
        {"encrypted", "UPDATE ZSFNOTE SET ZENCRYPTED = 1 WHERE Z_PK = ?", true},
        {"text length", "UPDATE ZSFNOTE SET ZTEXT = ZTEXT || 'x' WHERE Z_PK = ?", true},
        {"text in more bytes", "UPDATE ZSFNOTE SET ZTEXT = replace(ZTEXT, 'a', 'ä') WHERE Z_PK = ?", true},
        {"text from empty to NULL", "UPDATE ZSFNOTE SET ZTEXT = NULL WHERE Z_PK = ?", true,
         "UPDATE ZSFNOTE SET ZTEXT = '' WHERE Z_PK = ?"},
        {"encrypted data", "UPDATE ZSFNOTE SET ZENCRYPTEDDATA = X'' WHERE Z_PK = ?", true},
        {"title", "UPDATE ZSFNOTE SET ZTITLE = 'Other' WHERE Z_PK = ?", true},
        {"attachment added", "INSERT INTO ZSFNOTEFILE (ZNOTE, ZUNIQUEIDENTIFIER) VALUES (?, 'NEW')", true},
        {"attachment downloaded", "UPDATE ZSFNOTEFILE SET ZDOWNLOADED = 0 WHERE ZNOTE = ?", true},
        {"attachment unused", "UPDATE ZSFNOTEFILE SET ZUNUSED = 1 WHERE ZNOTE = ?", true},
        {"attachment deleted", "UPDATE ZSFNOTEFILE SET ZPERMANENTLYDELETED = 1 WHERE ZNOTE = ?", true},
        {"attachment id", "UPDATE ZSFNOTEFILE SET ZUNIQUEIDENTIFIER = 'OTHER' WHERE ZNOTE = ?", true},
        {"text of the same byte length", "UPDATE ZSFNOTE SET ZTEXT = upper(ZTEXT) WHERE Z_PK = ?", false},
        {"version and Core Data counter",
         "UPDATE ZSFNOTE SET ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?", false},
        {"subtitle, pin and device",
         "UPDATE ZSFNOTE SET ZSUBTITLE = 'x', ZPINNED = 1, ZLASTEDITINGDEVICE = 'Phone' WHERE Z_PK = ?",
         false},
        {"creation and trash dates", "UPDATE ZSFNOTE SET ZCREATIONDATE = 1, ZTRASHEDDATE = 2 WHERE Z_PK = ?",
         false},
        {"attachment name and size",
         "UPDATE ZSFNOTEFILE SET ZFILENAME = 'x.gif', ZFILESIZE = 1 WHERE ZNOTE = ?", false},
        {"lock signature only", "UPDATE ZSFNOTE SET ZENCRYPTIONDATE = 5, ZLOCKED = 1 WHERE Z_PK = ?", false},
    };
    for (const Case& c : cases) {
        const QString id = sim.createNote(QStringLiteral("# plan\nabc"));
        sim.addAttachment(id, QStringLiteral("a.png"), "a");
        if (c.before)
            change(QString::fromLatin1(c.before), pk(id));
        // Has to be read after the preparing statement and before the change under test, as it
        // plays the mark the history saved last.
        const QString before = markOf(id);
        change(QString::fromLatin1(c.sql), pk(id));
        // A lock sign keeps the note from loading; an unchanged mark keeps it out of every list.
        const Outcome outcome = outcomeOf(scan({{id, before}}), id);
        // Any list counts as a change here, since some of these statements set encryption columns
        // and might not lead to a plain load.
        EXPECT_EQ(outcome != Outcome{}, c.changes) << c.name << " " << outcome;
    }
}

TEST_F(ChangeScanTest, SortsNotesByTheirLockState) {
    const auto plain = [&] { return sim.createNote(QStringLiteral("# plain\ntext")); };
    const auto locked = [&] {
        const QString id = plain();
        sim.lockNote(id);
        return id;
    };
    const auto unlocked = [&] {
        const QString id = locked();
        sim.unlockNote(id);
        return id;
    };
    const auto withSign = [&](const char* assignment) {
        // assignment is captured by value because the returned function outlives the withSign
        // call, and a reference to its parameter would dangle.
        return [&, assignment] {
            const QString id = plain();
            change(QStringLiteral("UPDATE ZSFNOTE SET %1 WHERE Z_PK = ?").arg(assignment), pk(id));
            return id;
        };
    };
    // What one of the history's maps holds for the note: nothing, its current value, or another one.
    enum Entry { none, current, other };
    // One note state combined with what the history knows. known, confirmedUnlock and marks select
    // the contents of the scan's first, third and fourth arguments, and savedLocked decides
    // whether the note is in the second.
    struct Case {
        const char* name;
        std::function<QString()> note;
        Entry known;
        bool savedLocked;
        Entry confirmedUnlock;
        Entry marks;
        Outcome expected;
        bool deletedBeforeScan = false;
    };
    // An unchanged known mark ends the matter before lock state counts. After that, an encrypted
    // note loads, lock signs without encryption are held as cannot tell, and a lock that seems
    // gone is held until its current signature is confirmed. In a full check known is empty, and
    // an equal entry in marks can stand in for that confirmation, but not when the note is saved
    // as locked.
    const Case cases[] = {
        {"deleted, mark unchanged", plain, current, false, none, none, wasGone(), true},
        {"deleted, never saved", plain, none, false, none, none, wasGone(), true},
        {"unchanged", plain, current, false, none, none, Outcome{}},
        {"new", plain, none, false, none, none, wasLoaded()},
        {"changed", plain, other, false, none, none, wasLoaded()},
        {"encrypted and changed, saved locked", locked, other, true, none, none, wasLoaded()},
        {"encrypted and unchanged", locked, current, true, none, none, Outcome{}},
        {"a password key without encryption", withSign("ZPASSWORD = 1"), other, false, none, none,
         wasHeld(true)},
        {"a locked flag without encryption", withSign("ZLOCKED = 1"), other, false, none, none,
         wasHeld(true)},
        {"a key id without encryption", withSign("ZENCRYPTIONUNIQUEIDENTIFIER = 'K'"), none, false, none,
         none, wasHeld(true)},
        {"unlocked, not confirmed", unlocked, other, true, none, none, wasHeld(false)},
        {"unlocked, confirmed with its signature", unlocked, other, true, current, none, wasLoaded()},
        {"unlocked, confirmed with another signature", unlocked, other, true, other, none, wasHeld(false)},
        {"unlocked, not saved locked, not confirmed", unlocked, other, false, none, none, wasHeld(false)},
        {"saved locked, plain in Bear", plain, other, true, none, none, wasHeld(false)},
        {"saved locked, plain in Bear, confirmed", plain, other, true, current, none, wasLoaded()},
        {"full check, unlocked, saved plain with this mark", unlocked, none, false, none, current,
         wasLoaded(true)},
        {"full check, unlocked, this mark but saved locked", unlocked, none, true, none, current,
         wasHeld(false)},
        {"full check, unlocked, another mark", unlocked, none, false, none, other, wasHeld(false)},
    };
    for (const Case& c : cases) {
        const QString id = c.note();
        // Mark and signature are read while the row is still live, because after deleteNote
        // neither could be fetched from a scan.
        const QString mark = markOf(id);
        const QString signs = signsOf(id);
        if (c.deletedBeforeScan)
            sim.deleteNote(id);
        // Builds a map with at most this one note. The text "other" equals neither a mark nor a
        // signature, so it acts as an outdated value.
        const auto entry = [&](Entry e, const QString& value) {
            std::map<QString, QString> map;
            if (e != none)
                map[id] = e == current ? value : QStringLiteral("other");
            return map;
        };
        const std::set<QString> lockedIDs = c.savedLocked ? std::set{id} : std::set<QString>{};
        const ChangeScan result =
            scan(entry(c.known, mark), lockedIDs, entry(c.confirmedUnlock, signs), entry(c.marks, mark));
        EXPECT_EQ(outcomeOf(result, id), c.expected) << c.name;
        for (const auto& [note, loadedMark] : result.loaded) {
            if (note.id == id) {
                EXPECT_EQ(loadedMark, mark) << c.name;
            }
        }
        // The reported signature must be the note's current one, even when another was offered as
        // confirmed, since it is the value that a later confirmation has to match.
        for (const auto& list : {result.held, result.lockGone}) {
            for (const HeldNote& held : list) {
                if (held.id == id) {
                    EXPECT_EQ(held.signs, signs) << c.name;
                }
            }
        }
    }
}

TEST_F(ChangeScanTest, LoadsAtMostTheLimitInKeyOrderAndReportsTheRest) {
    const std::vector<QString> ids = sim.seed({.count = 120, .textBytes = 40});
    // Nothing is known yet, so all 120 notes qualify: 50 load in the order seed returned them, and
    // remaining is 120 - 50 = 70. count is not cut by the limit.
    const ChangeScan first = scan({}, {}, {}, {}, 50);
    ASSERT_EQ(first.loaded.size(), 50u);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(first.loaded[i].first.id, ids[i]);
    EXPECT_EQ(first.remaining, 70);
    EXPECT_EQ(first.count, 120);

    // A limit of 0 still counts what would load, which gives the amount of work without reading
    // any note.
    const ChangeScan none = scan({}, {}, {}, {}, 0);
    EXPECT_TRUE(none.loaded.empty());
    EXPECT_EQ(none.remaining, 120);

    // The save pass's loop: every batch's marks go into `known`, until a scan loads nothing.
    std::map<QString, QString> known;
    std::vector<size_t> batches;
    // The marks have to be in known before the next scan runs, or it would load the same 50 notes
    // again and the loop would not end. The fourth scan finds nothing left and stops it.
    for (ChangeScan batch = first; !batch.loaded.empty(); batch = scan(known, {}, {}, {}, 50)) {
        batches.push_back(batch.loaded.size());
        for (const auto& [note, mark] : batch.loaded)
            EXPECT_TRUE(known.emplace(note.id, mark).second) << "loaded twice: " << note.id.toStdString();
    }
    EXPECT_EQ(batches, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(known.size(), 120u);
}

TEST_F(ChangeScanTest, ReportsGoneNotesSortedAndCountsNotesInBear) {
    sim.createNote(QStringLiteral("kept"), QStringLiteral("Alpha"));
    sim.createNote(QStringLiteral("deleted"), QStringLiteral("beta"));
    sim.createNote(QStringLiteral("trashed"), QStringLiteral("delta"));
    sim.createNote(QStringLiteral("archived"), QStringLiteral("epsilon"));
    const QString idless = sim.createNote(QStringLiteral("no id"));
    sim.deleteNote(QStringLiteral("beta"));
    sim.trashNote(QStringLiteral("delta"));
    sim.archiveNote(QStringLiteral("epsilon"));
    change(QStringLiteral("UPDATE ZSFNOTE SET ZUNIQUEIDENTIFIER = NULL WHERE Z_PK = ?"), pk(idless));

    // These three separate the expected order from plain QString order. Uncomposed, e with U+0301
    // would sort before "f", but composed it is U+00E9 and comes after "gamma". In UTF-16 the
    // emoji begins with the surrogate D83D and would precede FF5E, but as code point 1F600 it
    // follows.
    const QString decomposed = QStringLiteral("e\u0301");
    const QString fullwidth = QStringLiteral("\uFF5E");
    const QString emoji = QStringLiteral("\U0001F600");
    std::map<QString, QString> known;
    for (const QString& id : {QStringLiteral("gamma"), QStringLiteral("Zeta"), decomposed, emoji, fullwidth,
                              QStringLiteral("f"), QStringLiteral("Alpha")})
        known[id] = QStringLiteral("mark");
    const ChangeScan result = scan(known);
    // Upper case before lower case, and code-point order of the composed text beyond ASCII.
    EXPECT_EQ(result.gone, (std::vector{QStringLiteral("Zeta"), QStringLiteral("beta"), QStringLiteral("f"),
                                        QStringLiteral("gamma"), decomposed, fullwidth, emoji}));
    // Alpha, delta and epsilon: trashed and archived notes still count as being in Bear, while the
    // deleted row and the row without an id do not.
    EXPECT_EQ(result.count, 3);

    // The same ids go in as marks instead of known. Their absence from Bear then reports nothing,
    // and beta is found only through its deleted row.
    EXPECT_EQ(scan({}, {}, {}, known).gone, std::vector{QStringLiteral("beta")})
        << "a full check finds no vanished notes, only deleted ones";
}
