/*
 * Checks when SetupModel announces a new access answer and what it keeps in the user defaults. A
 * scripted check feeds it one answer in the constructor and one for each recheck, and the tests
 * count the signals that follow. A signal is sent only if the answer differs from the one before,
 * while a ready answer leaves a lasting mark that the notes were read. The last test covers the
 * stored reminder, which counts only when it is kept as a typed date.
 */
#include "app/SetupModel.h"

#include "platform/UserDefaults.h"
#include "support/HistoryFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimerEvent>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

// How often a signal without arguments came.
template <typename Signal> std::shared_ptr<int> countOf(SetupModel& model, Signal signal) {
    // Shared between the caller and the connected lambda, which lives as long as the connection
    // and so may outlast the caller's copy.
    auto count = std::make_shared<int>(0);
    QObject::connect(&model, signal, [count] { ++*count; });
    return count;
}

// Answers the scripted results one per check, the last one for ever after.
SetupModel::Check scripted(std::vector<BearAccess> answers) {
    // Shared so that copies of the returned function use up one script together. The list must
    // hold at least one answer, as front() on an empty deque is undefined.
    auto left = std::make_shared<std::deque<BearAccess>>(answers.begin(), answers.end());
    return [left] {
        const BearAccess answer = left->front();
        // The last answer stays in place, so a script of one answer serves any number of checks.
        if (left->size() > 1)
            left->pop_front();
        return answer;
    };
}

// Empty when nothing is stored, which the cases tell apart from a stored false.
std::optional<bool> hasReadBear() {
    return boolDefault(SetupModel::hasReadBearKey);
}

// One script and what must come of it. The published list leaves out the constructor's answer,
// even when that one is ready.
struct RecheckCase {
    const char* name;
    std::vector<BearAccess> checks; // the first is the constructor's
    std::vector<BearAccess> published;
    std::optional<bool> hasReadBear;
};

// Found by GoogleTest through its argument type, so a failure shows the case name and not the
// bytes of the struct.
void PrintTo(const RecheckCase& c, std::ostream* out) {
    *out << c.name;
}

class SetupRecheckTest : public test::HistoryFixture, public testing::WithParamInterface<RecheckCase> {};

TEST_P(SetupRecheckTest, PublishesOnlyADifferentAnswer) {
    const RecheckCase& c = GetParam();
    // The constructor makes the first check before anything is connected, so a signal sent from
    // there would go unseen.
    SetupModel model(scripted(c.checks));
    std::vector<BearAccess> published;
    QObject::connect(&model, &SetupModel::accessChanged,
                     [&](const BearAccess& access) { published.push_back(access); });
    const auto notices = countOf(model, &SetupModel::changed);
    // Starts at 1 because the constructor has used the first answer. In noteCountChanged three
    // checks mean two rechecks: 120 to 121 is published, 121 to 121 is not.
    for (size_t i = 1; i < c.checks.size(); ++i)
        model.recheck();
    EXPECT_EQ(published, c.published);
    // The signal without arguments must come exactly once for each published answer, so a listener
    // may use either.
    EXPECT_EQ(*notices, int(c.published.size()));
    EXPECT_EQ(model.access(), c.checks.back());
    // Being ready once is enough: grantedThenWithdrawn ends without permission and still expects
    // true. Scripts that are never ready expect no stored value, not false.
    EXPECT_EQ(hasReadBear(), c.hasReadBear);
}

// Two messages for the same kind of problem, so the cases can show that a new message alone counts
// as a different answer.
const QString busy = QStringLiteral("database is locked");
const QString broken = QStringLiteral("file is not a database");

INSTANTIATE_TEST_SUITE_P(
    Scripts, SetupRecheckTest,
    testing::Values(
        RecheckCase{"sameReadyTwice", {BearAccess::ready(120), BearAccess::ready(120)}, {}, true},
        RecheckCase{"noteCountChanged",
                    {BearAccess::ready(120), BearAccess::ready(121), BearAccess::ready(121)},
                    {BearAccess::ready(121)},
                    true},
        RecheckCase{"sameMessageTwice",
                    {BearAccess::ready(1), BearAccess::unreadable(busy), BearAccess::unreadable(busy)},
                    {BearAccess::unreadable(busy)},
                    true},
        RecheckCase{
            "newMessage",
            {BearAccess::unreadable(busy), BearAccess::unreadable(busy), BearAccess::unreadable(broken)},
            {BearAccess::unreadable(broken)},
            std::nullopt},
        RecheckCase{"grantedThenWithdrawn",
                    {BearAccess::noPermission(), BearAccess::ready(3), BearAccess::noPermission()},
                    {BearAccess::ready(3), BearAccess::noPermission()},
                    true},
        RecheckCase{"otherProblems",
                    {BearAccess::bearMissing(), BearAccess::noNotesYet(), BearAccess::noNotesYet(),
                     BearAccess::bearMissing()},
                    {BearAccess::noNotesYet(), BearAccess::bearMissing()},
                    std::nullopt}),
    [](const testing::TestParamInfo<RecheckCase>& info) { return info.param.name; });

using SetupModelTest = test::HistoryFixture;

TEST_F(SetupModelTest, AFirstReadyIsRecordedWithoutAnAnnouncement) {
    SetupModel model(scripted({BearAccess::ready(7)}));
    EXPECT_EQ(hasReadBear(), true);
    EXPECT_EQ(model.access(), BearAccess::ready(7));
    // Connected after construction, so it counts what the recheck sends: the same 7 notes again,
    // hence nothing.
    const auto published = countOf(model, &SetupModel::accessChanged);
    model.recheck();
    EXPECT_EQ(*published, 0);
}

TEST_F(SetupModelTest, TheTimerRechecksAndGoesWithTheModel) {
    auto model = std::make_unique<SetupModel>(scripted({BearAccess::noPermission(), BearAccess::ready(2)}));
    // A guarded pointer turns null when the timer is destroyed, which is how the last line sees
    // that the model took its timer along.
    QPointer<const QTimer> timer(&model->recheckTimer());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    // What the event loop delivers when the interval has passed.
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(const_cast<QTimer*>(timer.data()), &tick);
    EXPECT_EQ(model->access(), BearAccess::ready(2));
    model.reset();
    EXPECT_TRUE(timer.isNull());
}

TEST_F(SetupModelTest, AnAnnouncedChangeChangesNoValue) {
    SetupModel model(scripted({BearAccess::noNotesYet()}));
    const auto notices = countOf(model, &SetupModel::changed);
    const auto published = countOf(model, &SetupModel::accessChanged);
    // Only the plain signal is sent, so listeners that act on a new access value are not woken.
    model.announceChange();
    EXPECT_EQ(*notices, 1);
    EXPECT_EQ(*published, 0);
    EXPECT_EQ(model.access(), BearAccess::noNotesYet());
}

// The settings file as another run of the program left it.
void writeDefaults(const QByteArray& lines) {
    // Replaces the whole file, so values from earlier writes are gone. QSettings keeps keys
    // without a group under [General] in its INI format.
    test::writeFile(userDefaults()->fileName(), "[General]\n" + lines + "\n");
}

TEST_F(SetupModelTest, OnlyAStoredDateIsAReminder) {
    // Texts that look like a date, a number, a list and a truth value. None of them may be
    // converted into a reminder.
    const std::vector<QByteArray> notDates{"lastReminder=2024-05-01", "lastReminder=2024-05-01T10:00:00Z",
                                           "lastReminder=yesterday",  "lastReminder=1717329600",
                                           "lastReminder=1, 2",       "lastReminder=true"};
    SetupModel model(scripted({BearAccess::noPermission()}));
    EXPECT_EQ(model.lastReminder(), std::nullopt);
    for (const QByteArray& line : notDates) {
        writeDefaults(line);
        // Shows that the key was read from the file, so the empty reminder below comes from the
        // kind of value and not from a missing key.
        EXPECT_TRUE(userDefaults()->contains(SetupModel::lastReminderKey)) << line.constData();
        EXPECT_EQ(model.lastReminder(), std::nullopt) << line.constData();
    }
    // A quarter of a second is exact in binary and in milliseconds, so the comparisons can ask for
    // equality and still notice a lost fraction.
    const Seconds reminded = 1717329600.25;
    setDateDefault(SetupModel::lastReminderKey, reminded);
    EXPECT_EQ(model.lastReminder(), reminded);
    // Read back from the file, where a date is kept as a typed value.
    userDefaults()->sync();
    const QByteArray stored = test::readFile(userDefaults()->fileName());
    // Puts a text in the date's place first. The final check then passes only if the date is
    // really read from the restored file, not remembered from when it was set.
    writeDefaults("lastReminder=2024-05-01");
    ASSERT_EQ(model.lastReminder(), std::nullopt);
    test::writeFile(userDefaults()->fileName(), stored);
    EXPECT_EQ(model.lastReminder(), reminded);
}

} // namespace
} // namespace quillby
