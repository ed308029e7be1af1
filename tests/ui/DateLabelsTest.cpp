/*
 * Checks where the calendar starts a day and how a date is named in labels, mostly with tables of
 * wall-clock times that are turned into moments in the zone of the case. The start-of-day cases
 * centre on clock changes, where a day has 23 or 25 hours and midnight can be skipped or come
 * twice. The label cases give the current time along with the date, so no result depends on the
 * day the tests run. Moments that need no zone of their own are written in UTC.
 */
#include "ui/DateLabels.h"

#include "support/ZoneTimes.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::at;
using test::berlinZone;
using test::newYorkZone;
using test::usEnglish;

const QString havanaZone = QStringLiteral("America/Havana");
// The narrow no-break space that the expected English texts have before AM and PM; an ordinary
// space there would not compare equal.
const QString nnbsp = QStringLiteral("\u202F");

struct DayCase {
    const char* name;
    QString zone;
    const char* time;
    const char* dayStart; // wall clock
    // Hours from the start of this day to the start of the next: 23 when the clocks go forward, 25
    // when they go back.
    double hoursLong;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of as
// raw bytes.
void PrintTo(const DayCase& c, std::ostream* out) {
    *out << c.name;
}

class StartOfDayTest : public testing::TestWithParam<DayCase> {};

TEST_P(StartOfDayTest, FollowsTheZoneOnShortAndLongDays) {
    const DayCase& c = GetParam();
    const Calendar calendar(c.zone, usEnglish);
    const Seconds start = calendar.startOfDay(at(c.zone, c.time));
    EXPECT_EQ(start, at(c.zone, c.dayStart));
    // 36 hours after the start falls inside the next day whatever the length of this one: 13 hours
    // into it after a 23-hour day, 11 hours after a 25-hour day.
    const Seconds nextStart = calendar.startOfDay(start + 36 * 3600);
    EXPECT_EQ((nextStart - start) / 3600, c.hoursLong);
}

// The name of a case becomes part of its test's name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Days, StartOfDayTest,
    testing::Values(DayCase{"plainDay", berlinZone, "2024-06-02 15:20:00", "2024-06-02 00:00:00", 24},
                    DayCase{"shortBerlinDay", berlinZone, "2024-03-31 23:59:59", "2024-03-31 00:00:00", 23},
                    DayCase{"longBerlinDay", berlinZone, "2024-10-27 23:30:00", "2024-10-27 00:00:00", 25},
                    DayCase{"shortNewYorkDay", newYorkZone, "2024-03-10 12:00:00", "2024-03-10 00:00:00", 23},
                    DayCase{"longNewYorkDay", newYorkZone, "2024-11-03 01:30:00", "2024-11-03 00:00:00", 25},
                    // Cuba moves its clocks at midnight: that day starts when they jump to 01:00.
                    DayCase{"skippedMidnight", havanaZone, "2024-03-10 12:00:00", "2024-03-10 01:00:00", 23}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartOfDayTest, ARepeatedMidnightStartsTheDayAtItsFirstOccurrence) {
    // On 3 November 2024 Havana's clocks went from 01:00 back to 00:00.
    const Calendar calendar(havanaZone, usEnglish);
    // The hour from 00:00 to 01:00 comes twice in Havana on this day, so only UTC can tell the two
    // apart. Before the change Havana is four hours behind, which puts the first midnight at 04:00
    // UTC.
    const Seconds firstMidnight = at(QStringLiteral("UTC"), "2024-11-03 04:00:00");
    // The clocks go back at 05:00 UTC and Havana is then five hours behind, so this is the second
    // 00:30. The first one is firstMidnight + 1800.
    const Seconds secondHalfPast = at(QStringLiteral("UTC"), "2024-11-03 05:30:00");
    EXPECT_EQ(calendar.startOfDay(secondHalfPast), firstMidnight);
    EXPECT_EQ(calendar.startOfDay(firstMidnight + 1800), firstMidnight);
    // One second earlier it is 23:59:59 on 2 November.
    EXPECT_FALSE(calendar.isSameDay(firstMidnight - 1, firstMidnight));
}

// The date is the moment to be named and now the moment it is seen from, both in the wall-clock
// time of the zone. The last two fields are complete expected texts, kept apart because
// "Yesterday" is capitalised alone but not before a time.
struct LabelCase {
    const char* name;
    QString zone;
    QString locale;
    const char* date;
    const char* now;
    QString day;
    QString dayAndTime;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class DayLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(DayLabelTest, NamesTheDayAsTheCalendarSeesIt) {
    const LabelCase& c = GetParam();
    const Calendar calendar(c.zone, c.locale);
    const Seconds date = at(c.zone, c.date);
    const Seconds now = at(c.zone, c.now);
    EXPECT_EQ(dayLabel(date, now, calendar), c.day);
    EXPECT_EQ(dayAndTimeLabel(date, now, calendar), c.dayAndTime);
}

// Only today and yesterday get a word; tomorrow and older days get weekday and date. The year is
// added when it differs from that of now, so 30 December 2024 seen from 1 January 2025 has it.
// Seconds are dropped: 09:05:30 reads 9:05. The German cases take date and time from the locale
// while "Today" and "at" stay English.
INSTANTIATE_TEST_SUITE_P(
    Labels, DayLabelTest,
    testing::Values(
        LabelCase{"today", berlinZone, usEnglish, "2024-06-02 09:05:30", "2024-06-02 23:59:00", "Today",
                  "today at 9:05" + nnbsp + "AM"},
        LabelCase{"yesterday", berlinZone, usEnglish, "2024-06-01 23:00:00", "2024-06-02 00:10:00",
                  "Yesterday", "yesterday at 11:00" + nnbsp + "PM"},
        LabelCase{"yesterdayAcrossMonths", berlinZone, usEnglish, "2024-02-29 18:00:00",
                  "2024-03-01 09:00:00", "Yesterday", "yesterday at 6:00" + nnbsp + "PM"},
        LabelCase{"yesterdayAcrossYears", berlinZone, usEnglish, "2024-12-31 12:00:00", "2025-01-01 00:05:00",
                  "Yesterday", "yesterday at 12:00" + nnbsp + "PM"},
        // A day back from 00:30 after the 23-hour day is 00:30 on that day, not 23:30 the day before.
        LabelCase{"yesterdayWasShort", berlinZone, usEnglish, "2024-03-31 00:10:00", "2024-04-01 00:30:00",
                  "Yesterday", "yesterday at 12:10" + nnbsp + "AM"},
        // A day back from 23:30 after the 25-hour day is 23:30 the day before, not 00:30 the same day.
        LabelCase{"todayIsLong", berlinZone, usEnglish, "2024-10-26 23:50:00", "2024-10-27 23:30:00",
                  "Yesterday", "yesterday at 11:50" + nnbsp + "PM"},
        LabelCase{"twoDaysBack", berlinZone, usEnglish, "2024-05-31 08:15:00", "2024-06-02 08:00:00",
                  "Friday, May 31", "Friday, May 31 at 8:15" + nnbsp + "AM"},
        LabelCase{"tomorrow", berlinZone, usEnglish, "2024-06-03 08:15:00", "2024-06-02 08:00:00",
                  "Monday, Jun 3", "Monday, Jun 3 at 8:15" + nnbsp + "AM"},
        LabelCase{"earlierYear", berlinZone, usEnglish, "2023-06-02 08:15:00", "2024-06-02 08:00:00",
                  "Friday, Jun 2, 2023", "Friday, Jun 2, 2023 at 8:15" + nnbsp + "AM"},
        LabelCase{"lastDaysOfLastYear", berlinZone, usEnglish, "2024-12-30 20:00:00", "2025-01-01 10:00:00",
                  "Monday, Dec 30, 2024", "Monday, Dec 30, 2024 at 8:00" + nnbsp + "PM"},
        LabelCase{"newYork", newYorkZone, usEnglish, "2024-06-01 18:30:00", "2024-06-02 06:00:00",
                  "Yesterday", "yesterday at 6:30" + nnbsp + "PM"},
        LabelCase{"german", berlinZone, QStringLiteral("de_DE"), "2024-05-31 08:15:00", "2024-06-02 08:00:00",
                  QStringLiteral("Freitag, 31. Mai"), QStringLiteral("Freitag, 31. Mai at 08:15")},
        LabelCase{"germanToday", berlinZone, QStringLiteral("de_DE"), "2024-06-02 08:15:00",
                  "2024-06-02 08:00:00", "Today", "today at 08:15"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DayLabelTest, TheSameMomentIsTodayInOneZoneAndYesterdayInAnother) {
    // Berlin is two hours ahead, so this is 00:30 on 2 June there; New York is four hours behind
    // and still has 18:30 on 1 June. At the time of now it is 2 June in both.
    const Seconds date = at(QStringLiteral("UTC"), "2024-06-01 22:30:00");
    const Seconds now = at(QStringLiteral("UTC"), "2024-06-02 10:00:00");
    EXPECT_EQ(dayLabel(date, now, Calendar(berlinZone, usEnglish)), "Today");
    EXPECT_EQ(dayLabel(date, now, Calendar(newYorkZone, usEnglish)), "Yesterday");
}

TEST(TimeTextTest, TheStandardStyleHasSeconds) {
    const Calendar calendar(berlinZone, usEnglish);
    const Seconds time = at(berlinZone, "2024-06-02 21:05:30");
    EXPECT_EQ(calendar.timeText(time), "9:05" + nnbsp + "PM");
    EXPECT_EQ(calendar.timeText(time, Calendar::TimeStyle::standard), "9:05:30" + nnbsp + "PM");
}

} // namespace
} // namespace quillby
