#include "app/StatusText.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

// An absent text differs from an empty one. The name must be unique and made of letters and
// digits, since googletest builds the test's name from it.
struct StatusCase {
    const char* name;
    SavingState state;
    std::optional<QString> text;
};

// Googletest finds this by argument-dependent lookup; without it a failure would show the struct
// as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class StatusTextTest : public testing::TestWithParam<StatusCase> {
protected:
    // Grouping separators come from the locale; CI's C locale has none.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_P(StatusTextTest, SaysWhatSavingIsDoing) {
    EXPECT_EQ(statusText(GetParam().state), GetParam().text);
}

const QString firstSave = QStringLiteral("Saving your notes for the first time: ");

INSTANTIATE_TEST_SUITE_P(
    States, StatusTextTest,
    testing::Values(
        StatusCase{"checking", SavingState::checking(), std::nullopt},
        StatusCase{"noPermission", SavingState::cannotReadBear(BearAccess::noPermission()), std::nullopt},
        StatusCase{"unreadable", SavingState::cannotReadBear(BearAccess::unreadable("disk I/O error")),
                   std::nullopt},
        StatusCase{"firstSaveOfNothing", SavingState::firstSave(0, 0), firstSave + "0 of 0"},
        StatusCase{"firstSaveGrouped", SavingState::firstSave(1500, 2000), firstSave + "1,500 of 2,000"},
        StatusCase{"level", SavingState::saving(1717329600.5, 0), QStringLiteral("Saving every change")},
        StatusCase{"oneHeldBack", SavingState::saving(1717329600.5, 1),
                   QStringLiteral("Saving every change, except 1 note that was locked in Bear")},
        StatusCase{"twoHeldBack", SavingState::saving(1717329600.5, 2),
                   QStringLiteral("Saving every change, except 2 notes that were locked in Bear")},
        StatusCase{"manyHeldBack", SavingState::saving(0, 12345),
                   QStringLiteral("Saving every change, except 12,345 notes that were locked in Bear")},
        StatusCase{
            "historyUnwritable",
            SavingState::stopped(SavingStop::historyUnwritable("attempt to write a readonly database")),
            QStringLiteral("Saving has stopped: the history can't be written")},
        StatusCase{"bearUnreadable",
                   SavingState::stopped(SavingStop::bearUnreadable("file is not a database")),
                   QStringLiteral("Saving has stopped: Bear's notes can't be read")},
        StatusCase{"diskFull", SavingState::stopped(SavingStop::diskFull()),
                   QStringLiteral("Saving has stopped: this computer's disk is full")}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

} // namespace
} // namespace quillby
