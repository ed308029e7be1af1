/*
 * Pins down the texts for byte amounts, counts and dates, passing the locale or calendar
 * explicitly so the machine's own settings play no part.
 */
#include "cloud/CloudFormats.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quillby;

// Units step by 1000, and the locale changes the decimal mark but not the unit words. Kilobytes
// are whole, so 1499 gives "1 KB", while larger units keep up to two decimals. Rounding can move
// to the next unit: 999,600 would round to 1000 KB and becomes "1 MB". The largest int64_t and a
// negative amount cover the ends of the range.
TEST(ByteAmount, DecimalUnitsTrailingZerosDroppedInTheLocalesMark) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        int64_t bytes;
        const char* us;
        const char* german;
    };
    const std::vector<Case> cases = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1 KB"},
        {1499, "1 KB", "1 KB"},
        {999'600, "1 MB", "1 MB"},
        {1'500'000, "1.5 MB", "1,5 MB"},
        {100'000'000, "100 MB", "100 MB"},
        {5'000'000'000, "5 GB", "5 GB"},
        {1'250'000'000'000, "1.25 TB", "1,25 TB"},
        {std::numeric_limits<int64_t>::max(), "9.22 EB", "9,22 EB"},
        {-2000, "-2 KB", "-2 KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteAmount(c.bytes, us), QString::fromUtf8(c.us)) << c.bytes;
        EXPECT_EQ(byteAmount(c.bytes, german), QString::fromUtf8(c.german)) << c.bytes;
    }
}

TEST(CloudFormats, CountsGroupedAndLongDatesWithoutWeekdayOrTime) {
    EXPECT_EQ(countText(1234, QLocale(QLocale::English, QLocale::UnitedStates)), "1,234");
    EXPECT_EQ(countText(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567");
    // 2026-03-05 23:30 UTC: still the 5th in New York, already the 6th in Berlin.
    const Seconds late = 1772753400;
    EXPECT_EQ(longDateText(late, Calendar("America/New_York", "en_US")), "March 5, 2026");
    EXPECT_EQ(longDateText(late, Calendar("Europe/Berlin", "de_DE")), "6. März 2026");
}
