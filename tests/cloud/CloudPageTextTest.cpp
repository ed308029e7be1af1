/*
 * Checks the exact English wording of the cloud settings texts by calling free functions and
 * comparing what they return. Counts, amounts and dates are plain arguments, and the locale or
 * calendar is passed in too, so no test needs a service or a clock. Lines that do not apply are
 * expected as std::nullopt, not as empty text.
 */
#include "cloud/CloudPageText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quillby;

namespace {
// Pinned so that separators and decimal points, as in "1,234" and "1.5 MB", do not follow the
// machine's own locale.
const QLocale us(QLocale::English, QLocale::UnitedStates);
}

TEST(CloudPageText, HeadlineSendingAndTooLargeLines) {
    struct Case {
        int64_t caught;
        bool active;
        const char* text;
    };
    const std::vector<Case> headlines = {
        {0, true, "No notes sync yet"},
        {1, true, "1 note syncs to the cloud"},
        {1234, true, "1,234 notes sync to the cloud"},
        {1, false, "1 note will sync to the cloud"},
        {2, false, "2 notes will sync to the cloud"},
    };
    for (const Case& c : headlines)
        EXPECT_EQ(cloudHeadline(c.caught, c.active, us), c.text);

    // The first number counts from zero, so {0, 3} reads "Sending 1 of 3". The flag matters in the
    // next two cases, where no progress is given.
    EXPECT_EQ(cloudSendingLine(SendingProgress{0, 3}, false, us), "Sending 1 of 3");
    EXPECT_EQ(cloudSendingLine(std::nullopt, true, us),
              "All your notes stay on this computer until you pick a tag.");
    EXPECT_EQ(cloudSendingLine(std::nullopt, false, us), "All other notes stay on this computer.");

    EXPECT_EQ(cloudTooLargeLine(0, us), std::nullopt);
    EXPECT_EQ(cloudTooLargeLine(1, us), "1 attachment is over 100 MB and stays on this computer.");
    EXPECT_EQ(cloudTooLargeLine(3, us), "3 attachments are over 100 MB and stay on this computer.");
}

TEST(CloudPageText, StorageLineOnlyWhenActiveWaitingAndKnown) {
    EXPECT_EQ(cloudStorageLine(true, 2, 5'000'000'000, us),
              "Your 5 GB of cloud storage is full. 2 attachments stay on this computer.");
    EXPECT_EQ(cloudStorageLine(true, 1, 5'000'000'000, us),
              "Your 5 GB of cloud storage is full. 1 attachment stays on this computer.");
    // An unknown limit hides the line even with two attachments waiting, since the sentence has to
    // name the size.
    EXPECT_EQ(cloudStorageLine(true, 2, std::nullopt, us), std::nullopt);
    EXPECT_EQ(cloudStorageLine(false, 2, 5'000'000'000, us), std::nullopt);
    EXPECT_EQ(cloudStorageLine(true, 0, 5'000'000'000, us), std::nullopt);
}

TEST(CloudPageText, UsageNeverShowsMoreThanTheLimit) {
    // The largest int64_t, 9223372036854775807, shows that scaling to 9.22 EB neither overflows
    // nor turns negative.
    const int64_t most = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(cloudUsageLine(1'500'000, 5'000'000'000, us), "1.5 MB of 5 GB used.");
    // Usage can exceed the limit: 7 GB against 5 GB is shown as 5 GB.
    EXPECT_EQ(cloudUsageLine(7'000'000'000, 5'000'000'000, us), "5 GB of 5 GB used.");
    EXPECT_EQ(cloudUsageLine(10, 0, us), "0 bytes of 0 bytes used.");
    EXPECT_EQ(cloudUsageLine(most, most, us), "9.22 EB of 9.22 EB used.");
}

TEST(CloudPageText, DatesOfTheSubscription) {
    const Calendar calendar("America/New_York", "en_US");
    const Seconds march5 = 1772753400; // late on March 5 in New York
    EXPECT_EQ(cloudRenewalLine({true, march5, false, {}}, calendar),
              "Your subscription renews on March 5, 2026.");
    // Only the third field differs from the case above, and it alone turns "renews" into "ends".
    EXPECT_EQ(cloudRenewalLine({true, march5, true, {}}, calendar),
              "Your subscription ends on March 5, 2026.");
    EXPECT_EQ(
        cloudEndedLine(march5, calendar),
        "Your notes are still in Bear. AIs can't reach them now. Quillby deletes its cloud copy on March 5, "
        "2026.");

    // A deletion date comes back only for a subscription that exists, is inactive and carries one;
    // an active subscription hides even a date that is set.
    EXPECT_EQ(cloudDeletionDate(std::nullopt), std::nullopt);
    EXPECT_EQ(cloudDeletionDate(CloudSubscription{true, 0, false, march5}), std::nullopt);
    EXPECT_EQ(cloudDeletionDate(CloudSubscription{false, 0, false, std::nullopt}), std::nullopt);
    EXPECT_EQ(cloudDeletionDate(CloudSubscription{false, 0, false, march5}), march5);

    EXPECT_TRUE(cloudAccountWarning(true).startsWith("This stops your subscription with no refund"));
    EXPECT_TRUE(cloudAccountWarning(false).startsWith("This deletes your cloud copy"));
}

TEST(CloudPageText, AddressesUnderTheBaseAndAnEscapedTermsLine) {
    EXPECT_EQ(cloudPageAddress(QUrl("https://cloud.example"), "mcp").toString(), "https://cloud.example/mcp");
    // The base may end in a slash or have a path of its own: no double slash appears, and "/api"
    // is kept.
    EXPECT_EQ(cloudPageAddress(QUrl("https://cloud.example:8443/"), "mcp").toString(),
              "https://cloud.example:8443/mcp");
    EXPECT_EQ(cloudPageAddress(QUrl("http://127.0.0.1:9/api"), "terms").toString(),
              "http://127.0.0.1:9/api/terms");

    // A raw quote in the address would close the link's attribute early, and the rest would be
    // read as markup.
    const QString html = cloudTermsHtml(QUrl("https://cloud.example/\"x<"), QColor("#dd4c4f"));
    EXPECT_TRUE(html.startsWith("By subscribing you agree to the <a style=\"color: #dd4c4f;"));
    EXPECT_TRUE(html.contains(">Terms</a> and <a ")) << html.toStdString();
    EXPECT_TRUE(html.endsWith(">Privacy policy</a>."));
    EXPECT_FALSE(html.contains("\"x<")) << "the address is escaped";
}
