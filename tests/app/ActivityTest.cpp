/*
 * Compares groupActivity's whole answer with a table of expected days, so the order of days and
 * rows, the counts, titles and lock flags must all match. Each case supplies versions and a time
 * zone, from which the test builds the calendar that decides where a day begins. The builders
 * version and change keep the table short by filling the structs from a few arguments.
 */
#include "app/Activity.h"

#include "support/HistoryFixture.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::at;
using test::berlin;
using test::berlinZone;
using test::usEnglish;

// Sunday, 4 November 2018 has 23 hours here. Counting 24 hours back from Monday's midnight would
// reach 23:00 on Saturday and pull the 23:30 version into the wrong day. dstDayStart reads this
// constant, so it has to be defined first: initialisation runs from top to bottom.
const QString saoPauloZone = QStringLiteral("America/Sao_Paulo");

// The save time is one second after the change, so a result built from the wrong one of the two
// differs: at noon, `last` must be noon and not noon + 1.
VersionSummary version(int64_t id, const char* noteID, Seconds changed, const char* title = "",
                       bool locked = false) {
    return VersionSummary{.id = id,
                          .noteID = QString::fromLatin1(noteID),
                          .changed = changed,
                          .saved = changed + 1,
                          .title = QString::fromLatin1(title),
                          .locked = locked,
                          .changedBy = std::nullopt};
}

// The title and lock flag expected here are those of the version whose id is `newest`, while
// `versions` counts all of that note's versions on the day.
DayChange change(const char* noteID, int64_t newest, Seconds last, int versions, const char* title = "",
                 bool locked = false) {
    return DayChange{.noteID = QString::fromLatin1(noteID),
                     .title = QString::fromLatin1(title),
                     .locked = locked,
                     .newest = newest,
                     .last = last,
                     .versions = versions};
}

struct GroupCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    QString zone;
    std::vector<VersionSummary> versions; // in the order the history might answer
    std::vector<ActivityDay> days;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside GroupCase;
// without it a failure could print the struct as raw bytes.
void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class GroupActivityTest : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupActivityTest, GivesOneRowPerNoteAndDayNewestFirst) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(groupActivity(c.versions, Calendar(c.zone, usEnglish)), c.days);
}

const Seconds noon = berlin("2024-06-02 12:00:00");
// Two minutes before earlyMorning but on another Berlin day, so one note gets two rows.
const Seconds lateEvening = berlin("2024-06-01 23:59:00");
const Seconds earlyMorning = berlin("2024-06-02 00:01:00");
// The clocks went from 00:00 straight to 01:00 that day, so the day starts at 01:00.
const Seconds dstDayStart = at(saoPauloZone, "2018-11-04 01:00:00");

// With equal change times the greater id leads, so 9 comes before 7 although it is given second.
// In the case of five versions the input is shuffled: note A's newest is id 5 at noon - 100, which
// supplies the title and lock for a count of 5, and B at noon - 250 follows it. An empty history
// gives no days at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupActivityTest,
    testing::Values(
        GroupCase{"sameChangeTimeByIdGreatestFirst",
                  berlinZone,
                  {version(7, "A", noon, "Apples"), version(9, "B", noon, "Bread")},
                  {ActivityDay{berlin("2024-06-02 00:00:00"),
                               {change("B", 9, noon, 1, "Bread"), change("A", 7, noon, 1, "Apples")}}}},
        GroupCase{"aroundMidnightOnBothDays",
                  berlinZone,
                  {version(1, "A", lateEvening, "Late"), version(2, "A", earlyMorning, "Early")},
                  {ActivityDay{berlin("2024-06-02 00:00:00"), {change("A", 2, earlyMorning, 1, "Early")}},
                   ActivityDay{berlin("2024-06-01 00:00:00"), {change("A", 1, lateEvening, 1, "Late")}}}},
        GroupCase{"fiveVersionsTodayTakeTheNewest",
                  berlinZone,
                  {version(3, "A", noon - 300, "Third"), version(1, "A", noon - 500, "First", true),
                   version(6, "B", noon - 250, "Other"), version(5, "A", noon - 100, "Fifth", true),
                   version(2, "A", noon - 400, "Second"), version(4, "A", noon - 200, "Fourth")},
                  {ActivityDay{berlin("2024-06-02 00:00:00"),
                               {change("A", 5, noon - 100, 5, "Fifth", true),
                                change("B", 6, noon - 250, 1, "Other")}}}},
        GroupCase{"dayStartingAfterMidnight",
                  saoPauloZone,
                  {version(1, "A", at(saoPauloZone, "2018-11-03 23:30:00"), "Saturday"),
                   version(2, "A", at(saoPauloZone, "2018-11-04 01:00:30"), "Sunday"),
                   version(3, "B", at(saoPauloZone, "2018-11-04 12:00:00"), "Noon"),
                   version(4, "A", at(saoPauloZone, "2018-11-04 23:59:00"), "Night")},
                  {ActivityDay{dstDayStart,
                               {change("A", 4, at(saoPauloZone, "2018-11-04 23:59:00"), 2, "Night"),
                                change("B", 3, at(saoPauloZone, "2018-11-04 12:00:00"), 1, "Noon")}},
                   ActivityDay{at(saoPauloZone, "2018-11-03 00:00:00"),
                               {change("A", 1, at(saoPauloZone, "2018-11-03 23:30:00"), 1, "Saturday")}}}},
        GroupCase{"nothing", berlinZone, {}, {}}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

} // namespace
} // namespace quillby
