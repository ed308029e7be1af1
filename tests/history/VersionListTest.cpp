/*
 * Checks how saved versions become the rows of a history list: sorted by change time, grouped
 * under calendar days, joined into runs of close changes, then given labels and identity texts.
 * The small builders at the top supply versions and reduce results to their ids, so expectations
 * read as lists of numbers. Days and labels are computed for the Berlin time zone, which keeps the
 * results independent of the machine's own zone.
 */
#include "history/VersionList.h"

#include "support/HistoryFixture.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::berlin;
using test::berlinZone;
using test::usEnglish;

// The saved time is a second after the change, so the two fields differ and a mix-up of them can
// show. The note ID is the same for each version, as these functions work on one note's history.
VersionSummary version(int64_t id, Seconds changed) {
    VersionSummary summary;
    summary.id = id;
    summary.noteID = QStringLiteral("n");
    summary.changed = changed;
    summary.saved = changed + 1;
    return summary;
}

std::vector<int64_t> ids(const std::vector<VersionSummary>& versions) {
    std::vector<int64_t> result;
    for (const VersionSummary& v : versions)
        result.push_back(v.id);
    return result;
}

TEST(SortNewestFirstTest, OrdersByChangeThenByHigherID) {
    // Versions 4 and 7 share change 300, and 1 and 2 share 100. The input has the lower id first
    // in both pairs, so keeping the input order for ties would fail.
    std::vector<VersionSummary> versions{version(1, 100), version(4, 300), version(2, 100), version(3, 200),
                                         version(7, 300)};
    sortNewestFirst(versions);
    EXPECT_EQ(ids(versions), (std::vector<int64_t>{7, 4, 3, 2, 1}));
}

TEST(GroupByDayTest, GroupsNewestDayFirstByTheCalendarsDays) {
    const Calendar calendar(berlinZone, usEnglish);
    // 40 seconds apart across midnight, and a 23-hour day whose first and last minutes are one day.
    const std::vector<VersionSummary> versions{
        version(1, berlin("2024-03-30 23:59:30")), version(2, berlin("2024-03-31 00:00:10")),
        version(3, berlin("2024-03-31 23:59:00")), version(4, berlin("2024-04-01 00:00:00")),
        version(5, berlin("2024-03-31 12:00:00"))};
    const auto days = groupByDay(versions, calendar);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day, berlin("2024-04-01 00:00:00"));
    EXPECT_EQ(ids(days[0].versions), std::vector<int64_t>{4});
    EXPECT_EQ(days[1].day, berlin("2024-03-31 00:00:00"));
    EXPECT_EQ(ids(days[1].versions), (std::vector<int64_t>{3, 5, 2}));
    EXPECT_EQ(days[2].day, berlin("2024-03-30 00:00:00"));
    EXPECT_EQ(ids(days[2].versions), std::vector<int64_t>{1});
    EXPECT_TRUE(groupByDay({}, calendar).empty());
}

struct RunCase {
    const char* name;
    std::vector<Seconds> changed; // in list order, newest first as a rule
    // Expected ids per run. An id is the version's position in `changed`, counted from 1.
    std::vector<std::vector<int64_t>> runs;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class SplitIntoRunsTest : public testing::TestWithParam<RunCase> {};

TEST_P(SplitIntoRunsTest, JoinsNeighboursLessThanTheGapApart) {
    const RunCase& c = GetParam();
    std::vector<VersionSummary> versions;
    for (size_t i = 0; i < c.changed.size(); ++i)
        versions.push_back(version(int64_t(i + 1), c.changed[i]));
    std::vector<std::vector<int64_t>> runs;
    for (const VersionRun& run : splitIntoRuns(versions, runGap)) {
        runs.push_back(ids(run.versions));
        // A run takes its identity from its first version, the newest when the list is sorted.
        EXPECT_EQ(run.identity(), run.versions.front().id);
    }
    EXPECT_EQ(runs, c.runs);
}

// The gap is compared between neighbours, not between the ends of a run: 1100 and 1000 are 100
// seconds apart yet share a run, as each step is 50. A difference of 60 splits and 59.999 joins. A
// version later than its predecessor gives a negative difference, 1000 - 1500 = -500, which is
// below the gap and joins too.
INSTANTIATE_TEST_SUITE_P(
    Runs, SplitIntoRunsTest,
    testing::Values(RunCase{"empty", {}, {}}, RunCase{"one", {1000}, {{1}}},
                    RunCase{"chainedBeyondTheGap", {1100, 1050, 1000}, {{1, 2, 3}}},
                    RunCase{"exactlyTheGapSplits", {1060, 1000}, {{1}, {2}}},
                    RunCase{"justUnderTheGapJoins", {1059.999, 1000}, {{1, 2}}},
                    RunCase{"sameChangeJoins", {1000, 1000}, {{1, 2}}},
                    RunCase{"laterThanItsPredecessorJoins", {1000, 1500}, {{1, 2}}},
                    RunCase{"mixed", {5000, 4990, 4000, 3000, 2950, 2900}, {{1, 2}, {3}, {4, 5, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RunLabelCase {
    const char* name;
    QString locale;
    const char* newest;
    const char* oldest;
    QString label;
};

void PrintTo(const RunLabelCase& c, std::ostream* out) {
    *out << c.name;
}

class RunLabelTest : public testing::TestWithParam<RunLabelCase> {};

TEST_P(RunLabelTest, WritesTheOldestTimeFirstAndASharedMarkerOnce) {
    const RunLabelCase& c = GetParam();
    // The run holds its newest version first, while the label begins with the oldest, so the label
    // has to read the run from its end.
    const VersionRun run{{version(2, berlin(c.newest)), version(1, berlin(c.oldest))}};
    EXPECT_EQ(runLabel(run, Calendar(berlinZone, c.locale)), c.label);
}

// The narrow no-break space that stands before AM and PM in the US English labels. An ordinary
// space here would make the comparisons fail.
const QString nnbsp = QStringLiteral("\u202F");

// Seconds are not shown, so 10:00:50 and 10:00:05 give one time instead of a range. The marker is
// dropped from the first time only when both share it: 11:59 and 12:01 lie on either side of noon
// and keep both.
INSTANTIATE_TEST_SUITE_P(
    Labels, RunLabelTest,
    testing::Values(RunLabelCase{"sameMinute", usEnglish, "2024-06-02 10:00:50", "2024-06-02 10:00:05",
                                 "10:00" + nnbsp + "AM"},
                    RunLabelCase{"sameMarker", usEnglish, "2024-06-02 10:04:00", "2024-06-02 10:01:00",
                                 "10:01 to 10:04" + nnbsp + "AM"},
                    RunLabelCase{"differentMarkers", usEnglish, "2024-06-02 12:01:00", "2024-06-02 11:59:00",
                                 "11:59" + nnbsp + "AM to 12:01" + nnbsp + "PM"},
                    RunLabelCase{"noMarker", QStringLiteral("de_DE"), "2024-06-02 22:04:00",
                                 "2024-06-02 22:01:00", QStringLiteral("22:01 to 22:04")}),
    [](const auto& info) { return std::string(info.param.name); });

// The id text names a row, while equality also covers its state. A current version and a listed
// one may share "version-7", and a run keeps "run-12" whichever flag it has, yet those rows
// compare unequal. Day ids keep fractions of a second, and the negative day shows two hyphens, a
// separator and a minus sign.
TEST(HistoryRowTest, IdentityTexts) {
    const VersionRun run{{version(12, 1000), version(11, 990)}};
    const std::vector<std::pair<HistoryRow, QString>> cases{
        {HistoryRow::now(version(7, 1000)), "version-7"},
        {HistoryRow::version(version(7, 1000), true), "version-7"},
        {HistoryRow::run(run, false), "run-12"},
        {HistoryRow::day(1711839600), "day-1711839600.0"},
        {HistoryRow::day(1711839600.25), "day-1711839600.25"},
        {HistoryRow::day(-3600), "day--3600.0"},
    };
    for (const auto& [row, id] : cases)
        EXPECT_EQ(row.id(), id);
    EXPECT_EQ(HistoryRow::now(version(7, 1000)).versionID(), 7);
    EXPECT_EQ(HistoryRow::run(run, true).versionID(), std::nullopt);
    EXPECT_NE(HistoryRow::run(run, true), HistoryRow::run(run, false));
    EXPECT_NE(HistoryRow::now(version(7, 1000)), HistoryRow::version(version(7, 1000), false));
}

} // namespace
} // namespace quillby
