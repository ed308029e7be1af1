/*
 * Checks the wording and page choice behind the setup window through plain function calls, with no
 * widget built. Tables of cases feed foundLine, chooseSetupPage and inlineMarkdownHtml, and a loop
 * compares each result with the value in its row. The cases share no state but the default locale,
 * which the fixture sets before each test.
 */
#include "app/SetupPages.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace quillby {
namespace {

class SetupPagesTest : public testing::Test {
protected:
    // Keeps the expected "1,234" independent of the regional settings of the machine that runs the
    // test.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(SetupPagesTest, TheFoundLineCountsTheNotesAndTellsHowFarSavingIs) {
    struct Case {
        int64_t notes;
        SavingState state;
        const char* line;
    };
    // No notes gives the same line while checking and while saving, so the zero count outranks the
    // state. A single note needs the singular in both sentences. The last two rows hold that a
    // state in which nothing can be saved adds no second sentence.
    const Case cases[] = {
        {1, SavingState::checking(), "Found 1 note in Bear."},
        {0, SavingState::checking(), "Bear holds no notes yet."},
        {0, SavingState::saving(1710514800, 0), "Bear holds no notes yet."},
        {1234, SavingState::firstSave(250, 1234),
         "Found 1,234 notes in Bear. Saving them for the first time: 250 of 1,234."},
        {1234, SavingState::saving(1710514800, 0), "Found 1,234 notes in Bear. Every one is saved."},
        {1, SavingState::saving(1710514800, 1), "Found 1 note in Bear. It is saved."},
        {2, SavingState::cannotReadBear(BearAccess::noPermission()), "Found 2 notes in Bear."},
        {2, SavingState::stopped(SavingStop::diskFull()), "Found 2 notes in Bear."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foundLine(c.notes, c.state).toStdString(), c.line);
}

TEST_F(SetupPagesTest, ThePageFollowsTheAccessAndTheTwoFlags) {
    using K = SetupPageKind;
    struct Case {
        BearAccess access;
        bool hasReadBear;
        bool welcomeWasSeen;
        K page;
        SavingState state = SavingState::checking();
    };
    // For noPermission, hasReadBear decides first; welcomeWasSeen matters only when it is false. A
    // stopped Saver takes over a ready access, yet the last row shows a lost permission outranking
    // a full disk.
    const Case cases[] = {
        {BearAccess::ready(3), false, false, K::found},
        {BearAccess::ready(3), true, true, K::found},
        {BearAccess::unreadable(QStringLiteral("disk I/O error")), true, false, K::unreadable},
        {BearAccess::bearMissing(), true, true, K::bearMissing},
        {BearAccess::noPermission(), true, false, K::permissionLost},
        {BearAccess::noPermission(), true, true, K::permissionLost},
        {BearAccess::noPermission(), false, true, K::permission},
        {BearAccess::noPermission(), false, false, K::welcome},
        {BearAccess::noNotesYet(), false, false, K::notOpenedYet},
        {BearAccess::noNotesYet(), true, true, K::libraryMissing},
        {BearAccess::ready(3), true, true, K::savingStopped, SavingState::stopped(SavingStop::diskFull())},
        {BearAccess::ready(3), true, true, K::found, SavingState::saving(1710514800, 0)},
        {BearAccess::noPermission(), true, true, K::permissionLost,
         SavingState::stopped(SavingStop::diskFull())},
    };
    for (const Case& c : cases) {
        // Packs the inputs into one number for failure messages, the flags in the low two bits:
        // kind 2 with only hasReadBear set gives 2 * 4 + 2 + 0 = 10. Rows that differ only in the
        // saving state share a number.
        SCOPED_TRACE(int(c.access.kind) * 4 + c.hasReadBear * 2 + c.welcomeWasSeen);
        EXPECT_EQ(chooseSetupPage(c.access, c.hasReadBear, c.welcomeWasSeen, c.state), c.page);
    }
}

TEST_F(SetupPagesTest, InlineMarkdownMakesBoldOverEscapedTextAndNothingElse) {
    // Tags typed in the source must come out escaped, while paired asterisks become real bold
    // tags. Asterisks without a partner stay as typed.
    const std::pair<const char*, const char*> cases[] = {
        {"3. When your Mac asks, press **Quit & Reopen**.",
         "3. When your Mac asks, press <b>Quit &amp; Reopen</b>."},
        {"1. Press the button below.", "1. Press the button below."},
        {"<b>x</b> and **a** or **b**", "&lt;b&gt;x&lt;/b&gt; and <b>a</b> or <b>b</b>"},
        {"a ** lone pair", "a ** lone pair"},
    };
    for (const auto& [markdown, html] : cases)
        EXPECT_EQ(inlineMarkdownHtml(QString::fromUtf8(markdown)).toStdString(), html);
}

} // namespace
} // namespace quillby
