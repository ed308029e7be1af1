/*
 * Checks the main window's model against a history store, with no window on screen. A test saves
 * notes through the fixture, gives the store to the model with start, and then reads back its
 * lists, totals and texts. The model takes in saved notes when it starts, refreshes or goes to a
 * listing place, so a test makes one of these calls after a save before it expects to see it. Some
 * tests alter the versions table through the test peer to make a chosen read fail, then undo the
 * change.
 */
#include "app/AppModel.h"

#include "BerlinDays.h"
#include "store/HistoryStore.h"
#include "support/CloudModelFakes.h"
#include "support/EnglishTime.h"
#include "support/HistoryFixture.h"
#include "support/HistoryStoreTestPeer.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::berlin;
using test::berlinZone;
using test::englishTime;
using test::titles;
using test::usEnglish;

// A main window model over the fixture's history, with now fixed and days told in Berlin. Now is Sunday
// 2 June 2024, 12:00.
class AppModelTest : public test::HistoryFixture {
protected:
    // The base fixture and the model member are complete before this body runs, so now can be
    // handed to the model ahead of any start.
    AppModelTest() { test::tellDaysInBerlin(model, now); }

    // Hides the fixture's own save, which a test can still reach by naming HistoryFixture. Gives
    // back the id of the version saved, the same id the model reports as newest or picked.
    int64_t save(const char* noteID, const char* text, const char* berlinTime, bool trashed = false) {
        return HistoryFixture::save({.noteID = QString::fromLatin1(noteID),
                                     .text = QString::fromUtf8(text),
                                     .changed = berlin(berlinTime),
                                     .trashed = trashed});
    }

    // Dereferences the lookup unchecked, so the note has to be saved before this is called.
    NoteSummary summary(const char* noteID) { return *store->noteSummary(QString::fromLatin1(noteID)); }

    AppModel model{test::offlineCloudParts()};
};

TEST_F(AppModelTest, WithoutAStoreOnlyThePlaceChanges) {
    // The note is in the fixture's store, but the model was never given that store, so nothing
    // below can find it.
    save("A", "Apples", "2024-06-02 09:00:00");
    model.setNoteIsOpen(true);
    model.go(AppPlace::allNotes);
    EXPECT_EQ(model.place(), AppPlace::allNotes);
    EXPECT_FALSE(model.noteIsOpen());
    EXPECT_EQ(model.notes().store(), nullptr);

    model.refresh();
    model.openNote(summary("A"));
    model.openChange(DayChange{.noteID = "A", .title = "Apples", .locked = false, .newest = 1, .last = 0});
    EXPECT_FALSE(model.noteIsOpen());
    EXPECT_EQ(model.history().note(), std::nullopt);
    EXPECT_EQ(model.versionsKept(), 0);
    EXPECT_TRUE(model.days().empty());
    EXPECT_EQ(model.problem(), std::nullopt);
}

TEST_F(AppModelTest, StartLoadsThePlaceAndEachVisitOfAListClearsItsSearch) {
    save("A", "Apples", "2024-06-01 09:00:00");
    save("T", "Thrown away", "2024-06-01 10:00:00", true);

    // With no place given, start keeps the place the model already has, which is activity in a new
    // model.
    model.start(store, std::nullopt);
    EXPECT_EQ(model.store(), store);
    EXPECT_EQ(model.place(), AppPlace::activity);
    EXPECT_EQ(model.notesKept(), 2);

    model.start(store, AppPlace::trashedNotes);
    EXPECT_EQ(model.place(), AppPlace::trashedNotes);
    EXPECT_EQ(titles(model.trashed().notes()), QStringList{"Thrown away"});

    model.go(AppPlace::allNotes);
    model.notes().setSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(model.notes().notes().empty());
    // Saved after the list was loaded. Going again to the place already shown must both drop the
    // search and read the list anew, or Bread would be missing below.
    save("B", "Bread", "2024-06-02 11:00:00");
    model.go(AppPlace::allNotes);
    EXPECT_EQ(model.notes().search(), QString());
    EXPECT_EQ(titles(model.notes().notes()), (QStringList{"Bread", "Apples"}));

    // Places that list nothing from the history only switch.
    model.setNoteIsOpen(true);
    model.go(AppPlace::cloudSync);
    EXPECT_EQ(model.place(), AppPlace::cloudSync);
    EXPECT_FALSE(model.noteIsOpen());
    // Starting again without a place stays on cloudSync; it does not fall back to activity.
    model.start(store, std::nullopt);
    EXPECT_EQ(model.place(), AppPlace::cloudSync);
}

TEST_F(AppModelTest, TheActivityWindowIsFourteenPlainDaysIncludingItsStart) {
    // 1,209,600 seconds are 14 days of 86,400, so the window opens on 19 May at 12:00, the same
    // clock time as now. A change at that very second is in; the one a second earlier is out.
    const Seconds start = now - 1209600;
    HistoryFixture::save({.noteID = "E", .text = "Edge", .changed = start});
    HistoryFixture::save({.noteID = "O", .text = "Older", .changed = start - 1});
    model.start(store, AppPlace::activity);
    ASSERT_EQ(model.days().size(), 1u);
    EXPECT_EQ(model.days().front().day, berlin("2024-05-19 00:00:00"));
    ASSERT_EQ(model.days().front().changes.size(), 1u);
    EXPECT_EQ(model.days().front().changes.front().title, QStringLiteral("Edge"));
    // The totals still count what the window leaves out.
    EXPECT_EQ(model.notesKept(), 2);
}

TEST_F(AppModelTest, AnActivityRowOpensAtThatDaysNewestVersion) {
    save("A", "Apples", "2024-06-01 10:00:00");
    const int64_t yesterdaysNewest = save("A", "Apples and pears", "2024-06-01 15:00:00");
    const int64_t newest = save("A", "Apples, pears, plums", "2024-06-02 09:00:00");
    model.go(AppPlace::allNotes);
    model.start(store, AppPlace::activity);
    ASSERT_EQ(model.days().size(), 2u);
    // Days run from the newest back, so index 1 is 1 June, whose row stands for two of the three
    // versions.
    const DayChange yesterday = model.days()[1].changes.front();
    EXPECT_EQ(yesterday.newest, yesterdaysNewest);
    EXPECT_EQ(yesterday.versions, 2);

    model.openChange(yesterday);
    EXPECT_TRUE(model.noteIsOpen());
    EXPECT_EQ(model.place(), AppPlace::activity);
    EXPECT_EQ(model.history().picked(), yesterdaysNewest);
    ASSERT_TRUE(model.history().content());
    EXPECT_EQ(model.history().content()->text, QStringLiteral("Apples and pears"));

    // A refresh while the page is open brings the page's versions up to date too.
    const int64_t later = save("A", "Apples only", "2024-06-02 11:00:00");
    model.refresh();
    EXPECT_EQ(model.history().days().front().versions.front().id, later);

    model.go(AppPlace::allNotes);
    EXPECT_FALSE(model.noteIsOpen());
    model.openNote(summary("A"));
    EXPECT_TRUE(model.noteIsOpen());
    EXPECT_EQ(model.place(), AppPlace::allNotes);
    EXPECT_EQ(model.history().picked(), later);
    // Keeps the check above meaningful: picking the version from 09:00 would have given a
    // different id.
    EXPECT_NE(later, newest);
}

// One read of a refresh made to fail. The two flags tell which earlier reads had already stored
// new values when the refresh stopped, so lastSavedNew is set only together with countsNew.
struct BreakCase {
    const char* name;
    const char* breaking; // SQL that makes a read fail
    const char* mending;  // SQL that undoes it
    const char* message;
    bool countsNew;
    bool lastSavedNew;
};

// GoogleTest finds this by argument lookup and prints the name for a failing case, where it would
// otherwise dump the struct's bytes.
void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

class AppModelRefreshTest : public AppModelTest, public testing::WithParamInterface<BreakCase> {};

TEST_P(AppModelRefreshTest, TheFirstFailedReadEndsTheRefreshAndAGoodOneClearsTheProblem) {
    const BreakCase& c = GetParam();
    save("A", "Apples", "2024-06-01 09:00:00");
    model.start(store, AppPlace::activity);
    const std::vector<ActivityDay> oldDays = model.days();
    const std::optional<Seconds> oldSaved = model.lastSaved();
    save("B", "Bread", "2024-06-02 09:00:00");

    HistoryStoreTestPeer::db(*store).run(QString::fromLatin1(c.breaking));
    model.refresh();
    EXPECT_EQ(model.problem(), QString::fromLatin1(c.message));
    EXPECT_EQ(model.notesKept(), c.countsNew ? 2 : 1);
    EXPECT_EQ(model.versionsKept(), c.countsNew ? 2 : 1);
    // Bread changed at 09:00:00 and the fixture saves a second later. The reads go counts, last
    // saved, days: losing saved_at leaves new counts of 2 but the old time, while losing
    // changed_by leaves both new.
    EXPECT_EQ(model.lastSaved(), c.lastSavedNew ? std::optional(berlin("2024-06-02 09:00:01")) : oldSaved);
    // The days are read last, so they stay as they were in each of the three cases.
    EXPECT_EQ(model.days(), oldDays);

    HistoryStoreTestPeer::db(*store).run(QString::fromLatin1(c.mending));
    model.refresh();
    EXPECT_EQ(model.problem(), std::nullopt);
    EXPECT_EQ(model.days().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, AppModelRefreshTest,
    testing::Values(BreakCase{"counts", "ALTER TABLE versions RENAME TO hidden_versions",
                              "ALTER TABLE hidden_versions RENAME TO versions", "no such table: versions",
                              false, false},
                    BreakCase{"lastSaved", "ALTER TABLE versions RENAME COLUMN saved_at TO hidden_at",
                              "ALTER TABLE versions RENAME COLUMN hidden_at TO saved_at",
                              "no such column: saved_at", true, false},
                    BreakCase{"activity", "ALTER TABLE versions RENAME COLUMN changed_by TO hidden_by",
                              "ALTER TABLE versions RENAME COLUMN hidden_by TO changed_by",
                              "no such column: v.changed_by", true, true}),
    [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

TEST_F(AppModelTest, TheStatusLineStandsInForTheStatesWithoutAText) {
    // The two reasons for not reading Bear share one line. Counts in the line are grouped, so 1500
    // of 2000 reads 1,500 of 2,000.
    const std::vector<std::pair<SavingState, QString>> cases{
        {SavingState::checking(), QStringLiteral("Looking at your Bear notes")},
        {SavingState::cannotReadBear(BearAccess::noPermission()),
         QStringLiteral("Can\u2019t read your Bear notes")},
        {SavingState::cannotReadBear(BearAccess::unreadable("disk I/O error")),
         QStringLiteral("Can\u2019t read your Bear notes")},
        {SavingState::firstSave(1500, 2000),
         QStringLiteral("Saving your notes for the first time: 1,500 of 2,000")},
        {SavingState::saving(now, 0), QStringLiteral("Saving every change")},
        {SavingState::stopped(SavingStop::diskFull()),
         QStringLiteral("Saving has stopped: this computer's disk is full")},
    };
    EXPECT_EQ(model.saving(), SavingState::checking());
    for (const auto& [state, line] : cases) {
        model.setSaving(state);
        EXPECT_EQ(model.statusLine(), line);
    }
}

// Versions of one note, the newest changed at a moment and each older one a second before it.
struct KeptNote {
    const char* noteID;
    int64_t versions;
    const char* newest; // Berlin time
};

struct KeptCase {
    const char* name;
    std::vector<KeptNote> notes;
    // Empty when there is no line to show, as with a history that keeps nothing.
    std::optional<QString> line;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class AppModelKeptLineTest : public AppModelTest, public testing::WithParamInterface<KeptCase> {};

TEST_P(AppModelKeptLineTest, CountsWhatTheHistoryKeepsAndWhenItLastSaved) {
    for (const KeptNote& note : GetParam().notes) {
        save(note.noteID, "Text", note.newest);
        // A single version has to stop here: the recursive query gives n = 1 before it tests its
        // bound, so a bound of 0 would still add a copy. For 1,233 versions the bound is 1,232,
        // giving n from 1 to 1,232 beside the saved row.
        if (note.versions == 1)
            continue;
        // Older copies of the saved row in one statement: saving each would take a transaction apiece.
        HistoryStoreTestPeer::db(*store).run(
            QStringLiteral("WITH RECURSIVE older(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM older "
                           "WHERE n < ?) INSERT INTO versions (note_id, saved_at, changed_at, title, "
                           "text, content_hash) SELECT note_id, saved_at - n, changed_at - n, title, "
                           "text, content_hash FROM versions, older WHERE note_id = ?"),
            {SQLValue::integer(note.versions - 1), SQLValue::text(QString::fromLatin1(note.noteID))});
    }
    model.start(store, AppPlace::activity);
    // Totals run over all notes: 1,233 versions of A and 1 of B make 1,234. B's change at 15:59:59
    // is saved at 16:00:00, which reads as 4:00 PM yesterday.
    EXPECT_EQ(model.keptLine(), GetParam().line);
}

// The fixture saves a second after the change.
INSTANTIATE_TEST_SUITE_P(
    Histories, AppModelKeptLineTest,
    testing::Values(KeptCase{"empty", {}, std::nullopt},
                    KeptCase{"oneOfEach",
                             {{"A", 1, "2024-06-02 09:40:59"}},
                             "1 note and 1 version kept on this computer. Last change saved today at " +
                                 englishTime("9:41", "AM") + "."},
                    KeptCase{
                        "groupedPlurals",
                        {{"A", 1233, "2024-05-01 08:00:00"}, {"B", 1, "2024-06-01 15:59:59"}},
                        "2 notes and 1,234 versions kept on this computer. Last change saved yesterday at " +
                            englishTime("4:00", "PM") + "."}),
    [](const testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

} // namespace
} // namespace quillby
