/*
 * Checks how a HistoryModel turns the stored versions of a note into days, list rows, a picked
 * version and the older text it is compared with. The fixture saves versions into a store, the
 * model reads them on open, load and pick, and the tests then ask what it holds. Reads are made to
 * fail by changing the tables through HistoryStoreTestPeer, so it matters whether the damage comes
 * before or after the call that reads. Parameterised suites cover the restore switches, the
 * marking of changes and the stored setting.
 */
#include "history/HistoryModel.h"

#include "MarkNotation.h"
#include "platform/UserDefaults.h"
#include "support/HistoryFixture.h"
#include "support/HistoryModelTestPeer.h"
#include "support/HistoryStoreTestPeer.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::berlin;
using test::HistoryFixture;

const QString noteID = QStringLiteral("N");

// Four versions over two days: a run of three on the newest day, and one the day before.
class HistoryModelTest : public HistoryFixture {
protected:
    void SetUp() override {
        // The last three are 50 seconds apart and fall into one run, while the first stands alone
        // on its day. Tests that save a fifth version choose a time at least an hour later, so
        // that it stays out of this run.
        first = save({noteID, QStringLiteral("One\nfirst"), berlin("2024-06-01 18:00:00")});
        second = save({noteID, QStringLiteral("One\nsecond"), berlin("2024-06-02 10:00:00")});
        third = save({noteID, QStringLiteral("One\nthird"), berlin("2024-06-02 10:00:50")});
        fourth = save({noteID, QStringLiteral("One\nfourth"), berlin("2024-06-02 10:01:40")});
    }

    // Whether saving is level is set before the note is opened. With true the newest version
    // becomes the now row; with false it stays in the list under its day.
    std::unique_ptr<HistoryModel> opened(bool savingIsLevel = true) {
        auto model = makeModel();
        model->setSavingIsLevel(savingIsLevel);
        model->open(noteID, store);
        return model;
    }

    // Replaces the stored text with a blob that the model cannot read as text. The version is
    // still listed and can be picked, so only reading its content fails.
    void breakText(int64_t versionID) {
        HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE versions SET text = x'00' WHERE id = ?"),
                                             {SQLValue::integer(versionID)});
    }

    // Ids in the order of saving. They come out as 1 to 4, and the row descriptions expected below
    // rely on that.
    int64_t first = 0, second = 0, third = 0, fourth = 0;
};

// Rows as short words: "now 4", "day 06-02", "run 3 open", "version 2", "version 1 in run".
QStringList describe(const std::vector<HistoryRow>& rows) {
    QStringList words;
    // A run is named by its group's identity, which is the id of its newest member: versions 4, 3
    // and 2 make "run 4", and once the now row has taken 4 the rest is "run 3". Day rows print
    // their hour too, so a day that did not start at midnight in Berlin would show.
    for (const HistoryRow& row : rows) {
        if (row.is(HistoryRow::Kind::now))
            words << QStringLiteral("now %1").arg(row.summary.id);
        else if (row.is(HistoryRow::Kind::day))
            words << QStringLiteral("day ") +
                         QDateTime::fromSecsSinceEpoch(qint64(row.dayStart), QTimeZone("Europe/Berlin"))
                             .toString(QStringLiteral("MM-dd HH:mm"));
        else if (row.is(HistoryRow::Kind::version))
            words << QStringLiteral("version %1%2").arg(row.summary.id).arg(row.inRun ? " in run" : "");
        else if (row.is(HistoryRow::Kind::run))
            words << QStringLiteral("run %1%2").arg(row.group.identity()).arg(row.open ? " open" : "");
    }
    return words;
}

TEST_F(HistoryModelTest, StartsEmpty) {
    auto model = makeModel();
    EXPECT_FALSE(model->note());
    EXPECT_TRUE(model->days().empty());
    EXPECT_FALSE(model->picked());
    // Until the model is told that saving is level, it does not present the newest version as the
    // present state of the note.
    EXPECT_FALSE(model->savingIsLevel());
    EXPECT_FALSE(model->restoring());
    EXPECT_EQ(model->noticeCount(), 0);
    EXPECT_EQ(model->work().label(), "com.quorvath.quillkit.restore");
    model->load(noteID); // without a store nothing is read
    EXPECT_FALSE(model->note());
    EXPECT_TRUE(model->rows().empty());
}

TEST_F(HistoryModelTest, OpenPicksTheNewestAndReadsTheOneBelowIt) {
    auto model = opened();
    ASSERT_TRUE(model->note());
    EXPECT_EQ(model->note()->versions, 4);
    ASSERT_EQ(model->days().size(), 2u);
    EXPECT_EQ(model->days()[0].day, berlin("2024-06-02 00:00:00"));
    EXPECT_EQ(model->picked(), fourth);
    ASSERT_TRUE(model->content());
    EXPECT_EQ(model->content()->text, "One\nfourth");
    // The text before is that of the next older version, so opening a note reads two versions,
    // here 4 and 3.
    EXPECT_EQ(model->before(), "One\nthird");
    EXPECT_FALSE(model->problem());

    // The older day's version is the one below the newer day's last.
    model->pick(second);
    EXPECT_EQ(model->before(), "One\nfirst");
    model->pick(first);
    EXPECT_EQ(model->content()->text, "One\nfirst");
    // Nothing is older than the first version, so there is no text to compare with, and both
    // questions about changes answer no.
    EXPECT_FALSE(model->before());
    EXPECT_FALSE(model->canShowChanges());
    EXPECT_FALSE(model->changesBase());
}

TEST_F(HistoryModelTest, ALockedNeighbourGivesNoBefore) {
    // The last flag locks the version. It is listed and can be picked like the others, but its
    // text is not given out.
    const int64_t locked =
        save({noteID, QStringLiteral("secret"), berlin("2024-06-02 11:00:00"), false, true});
    const int64_t after = save({noteID, QStringLiteral("One\nopen again"), berlin("2024-06-02 11:30:00")});
    auto model = opened();
    EXPECT_EQ(model->picked(), after);
    // The version below is the locked one. Its missing text leaves before() empty instead of
    // reaching past it to the fourth, which would credit this version with changes made in the
    // locked one.
    EXPECT_FALSE(model->before());
    model->pick(locked);
    ASSERT_TRUE(model->content());
    // A locked version has content without a text, whereas a failed read leaves no content at all.
    // Callers have to tell the two apart.
    EXPECT_FALSE(model->content()->text);
    EXPECT_EQ(model->before(), "One\nfourth");
    // A comparison needs both texts. The older one is there, but the locked side is not.
    EXPECT_FALSE(model->canShowChanges());
}

TEST_F(HistoryModelTest, PickingThePickedVersionReadsNothing) {
    auto model = opened();
    model->pick(third);
    // The text is damaged only after a good read. A second read would report a problem, so its
    // absence shows that picking the same version returns early.
    breakText(third);
    model->pick(third);
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(model->content()->text, "One\nthird");

    // Going to another version and back forces a new read. The second version and the first below
    // it are intact, so the problem can only come from the third.
    model->pick(second);
    model->pick(third);
    ASSERT_TRUE(model->problem());
    EXPECT_FALSE(model->content());
    EXPECT_FALSE(model->before());
    // A good read clears the problem again.
    model->pick(second);
    EXPECT_FALSE(model->problem());
}

TEST_F(HistoryModelTest, AFailedReadOfTheOlderVersionBlanksThePickedOne) {
    // This has to happen before opening, because open reads the picked version and the one below
    // it at once.
    breakText(third);
    auto model = opened();
    EXPECT_EQ(model->picked(), fourth);
    EXPECT_TRUE(model->problem());
    // The fourth text is intact, yet it is dropped as well: the pair is taken over whole or not at
    // all.
    EXPECT_FALSE(model->content());
    EXPECT_FALSE(model->before());
}

TEST_F(HistoryModelTest, OpeningTheShownNoteAgainStartsOver) {
    auto model = opened();
    // The pick has to leave the newest day first. A run that holds the picked version is open
    // anyway, and toggling it would record nothing in opened().
    model->pick(first);
    HistoryModelTestPeer::show(*model, RestoreNotice::alreadySo());
    const VersionRun run{model->days()[0].versions};
    model->toggleRun(run);
    ASSERT_FALSE(model->opened().empty());
    // The damage is in the version that open() picks, so a problem afterwards shows that its text
    // was fetched from the store again.
    breakText(fourth);

    model->open(noteID, store);
    EXPECT_TRUE(model->opened().empty());
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(model->picked(), fourth);
    EXPECT_TRUE(model->problem()); // read again
}

TEST_F(HistoryModelTest, AFailedLoadKeepsTheFormerDaysAndVersion) {
    auto model = opened();
    const auto days = model->days();
    // Renaming the table makes the query fail while its rows survive, so renaming it back is
    // enough for the next load to succeed.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE versions RENAME TO elsewhere"));
    model->load(noteID);
    ASSERT_TRUE(model->problem());
    EXPECT_TRUE(model->problem()->contains(QStringLiteral("no such table")));
    EXPECT_EQ(model->days(), days);
    EXPECT_TRUE(model->note());
    // A failed load keeps the content on show, unlike a failed read after a pick, which clears it.
    EXPECT_TRUE(model->content());

    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE elsewhere RENAME TO versions"));
    model->load(noteID);
    EXPECT_FALSE(model->problem());
}

// The note's summary reads but its versions do not: the page keeps the note it showed with its days.
TEST_F(HistoryModelTest, AFailedVersionListKeepsTheFormerNote) {
    auto model = opened();
    const auto note = model->note();
    const auto days = model->days();
    // A fifth version with a new title changes the note's summary. Had the model taken the new
    // summary before the version list failed, the comparison with the former note would show it.
    save({noteID, QStringLiteral("Renamed\nfifth"), berlin("2024-06-02 11:00:00")});
    // The list of versions uses this column and the summary does not, so the first read succeeds
    // and the second fails.
    HistoryStoreTestPeer::db(*store).run(
        QStringLiteral("ALTER TABLE versions RENAME COLUMN changed_by TO hidden_by"));
    model->load(noteID);
    EXPECT_EQ(model->problem(), QStringLiteral("no such column: v.changed_by"));
    // Note and days are replaced together. Otherwise the page would show a title and a count of
    // five above a list of four.
    EXPECT_EQ(model->note(), note);
    EXPECT_EQ(model->days(), days);

    HistoryStoreTestPeer::db(*store).run(
        QStringLiteral("ALTER TABLE versions RENAME COLUMN hidden_by TO changed_by"));
    model->load(noteID);
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(model->note()->title, QStringLiteral("Renamed"));
}

TEST_F(HistoryModelTest, LoadListsNewVersionsAndKeepsThePick) {
    auto model = opened();
    model->pick(second);
    const int64_t fifth = save({noteID, QStringLiteral("One\nfifth"), berlin("2024-06-02 11:00:00")});
    // Unlike open(), load() leaves the pick where it was, even though a newer version now heads
    // the list.
    model->load(noteID);
    EXPECT_EQ(model->days()[0].versions.front().id, fifth);
    EXPECT_EQ(model->picked(), second);
    EXPECT_EQ(model->note()->versions, 5);
}

TEST_F(HistoryModelTest, ANoteWithoutVersions) {
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("DELETE FROM versions"));
    auto model = opened();
    // Both callbacks are set, so that restoring and putting back are refused for want of a picked
    // version and not for want of a callback.
    model->restorer = [](int64_t) { return RestoreOutcome::alreadySo(); };
    model->putter = model->restorer;
    ASSERT_TRUE(model->note());
    EXPECT_TRUE(model->days().empty());
    EXPECT_FALSE(model->picked());
    EXPECT_FALSE(model->content());
    EXPECT_FALSE(model->before());
    // The note is still in its place and saving is level, which is enough for showsNow(). With no
    // version to stand in the now row, no row is listed and none can be the picked one.
    EXPECT_TRUE(model->showsNow());
    EXPECT_FALSE(model->nowIsPicked());
    EXPECT_FALSE(model->canRestore());
    EXPECT_FALSE(model->canPutBack());
    EXPECT_FALSE(model->canShowChanges());
    EXPECT_TRUE(model->rows().empty());
}

// One situation of the note and the four answers expected from the model.
struct SwitchCase {
    const char* name;
    bool trashed;
    bool gone;
    bool level;
    bool callbacks;
    // True keeps the pick that open() made; false picks the second version instead, which is an
    // older one.
    bool pickNewest;
    bool showsNow, nowIsPicked, canRestore, canPutBack;
};

// googletest finds this function through the namespace of its argument and prints the name when a
// case fails, instead of the bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.name;
}

class HistoryModelSwitchTest : public HistoryModelTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(HistoryModelSwitchTest, FollowWhereTheNoteIsAndWhatIsPicked) {
    const SwitchCase& c = GetParam();
    // The note is moved before the model opens it, because opening is when the model reads where
    // the note is.
    if (c.trashed)
        HistoryStoreTestPeer::db(*store).run(QStringLiteral("UPDATE notes SET trashed = 1"));
    if (c.gone)
        store->markGone({noteID}, now);
    auto model = opened(c.level);
    if (c.callbacks) {
        // The callbacks are not run here. The switches ask only whether they are set, so the
        // outcomes they return do not matter.
        model->restorer = [](int64_t) { return RestoreOutcome::alreadySo(); };
        model->putter = [](int64_t) { return RestoreOutcome::alreadyInBear(); };
    }
    if (!c.pickNewest)
        model->pick(second);
    EXPECT_EQ(model->showsNow(), c.showsNow);
    EXPECT_EQ(model->nowIsPicked(), c.nowIsPicked);
    EXPECT_EQ(model->canRestore(), c.canRestore);
    EXPECT_EQ(model->canPutBack(), c.canPutBack);
}

// Restoring needs a restorer, a note that is neither trashed nor gone, and a pick that is not
// already the present state. That is why the newest version can be restored when saving is not
// level but not when it is. Putting back needs a putter and a note that is trashed or gone,
// whichever version is picked.
INSTANTIATE_TEST_SUITE_P(
    Switches, HistoryModelSwitchTest,
    testing::Values(
        //          name                    trash  gone   level  calls  newest  now    nowPk  rest   putBk
        SwitchCase{"inBearNewest", false, false, true, true, true, true, true, false, false},
        SwitchCase{"inBearOlder", false, false, true, true, false, true, false, true, false},
        SwitchCase{"notLevelNewest", false, false, false, true, true, false, false, true, false},
        SwitchCase{"noCallbacksYet", false, false, true, false, false, true, false, false, false},
        SwitchCase{"trashed", true, false, true, true, true, false, false, false, true},
        SwitchCase{"gone", false, true, true, true, false, false, false, false, true},
        SwitchCase{"goneNoPutter", false, true, true, false, true, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChangesCase {
    const char* name;
    QString older;
    QString newer;
    bool showsChanges;
    // Empty when no note about spacing is expected.
    std::optional<QString> spacingNote;
    std::optional<QString> marked; // in mark notation
};

void PrintTo(const ChangesCase& c, std::ostream* out) {
    *out << c.name;
}

// Built on HistoryFixture and not on HistoryModelTest, so the four usual versions are absent and
// the older text lies directly below the newer one.
class HistoryModelChangesTest : public HistoryFixture, public testing::WithParamInterface<ChangesCase> {};

TEST_P(HistoryModelChangesTest, MarksAgainstTheVersionBelowWhenAsked) {
    const ChangesCase& c = GetParam();
    save({noteID, c.older, berlin("2024-06-02 09:00:00")});
    // A new title makes a new version of an unchanged text.
    save({noteID, c.newer, berlin("2024-06-02 10:00:00"), false, false, QStringLiteral("Newer")});
    auto model = makeModel();
    model->setShowsChanges(c.showsChanges);
    model->open(noteID, store);
    // True even while changes are hidden: it says that there are two texts to compare, and
    // changesBase() says whether they are being compared.
    EXPECT_TRUE(model->canShowChanges());
    EXPECT_EQ(model->changesBase(), c.showsChanges ? std::optional(c.older) : std::nullopt);
    EXPECT_EQ(model->spacingOnlyNote(), c.spacingNote);
    const auto marked = model->markedText();
    EXPECT_EQ(marked ? std::optional(test::notation(*marked)) : std::nullopt, c.marked);
}

const QString spacing = QStringLiteral("Only spacing changed");

// When only blanks differ, the newer text comes back without marks and the note says why. Equal
// texts give no marks and no note either. The two spellings of the accent count as equal, and the
// result keeps the spelling of the newer version.
INSTANTIATE_TEST_SUITE_P(
    Changes, HistoryModelChangesTest,
    testing::Values(
        ChangesCase{"spacingOnly", "T\na b", "T\na  b\n\n", true, spacing, QStringLiteral("T\na  b\n\n")},
        ChangesCase{"spacingOnlyHidden", "T\na b", "T\na  b\n\n", false, std::nullopt, std::nullopt},
        ChangesCase{"wordChanged", "T\nred fox", "T\nblue fox", true, std::nullopt,
                    QStringLiteral("T\n[-red-] {+blue+} fox")},
        ChangesCase{"sameText", "T\nsame", "T\nsame", true, std::nullopt, QStringLiteral("T\nsame")},
        // The same text, its accent composed once and decomposed once.
        ChangesCase{"normalisationOnly", QStringLiteral("T\ncaf\u00E9"), QStringLiteral("T\ncafe\u0301"),
                    true, std::nullopt, QStringLiteral("T\ncafe\u0301")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryModelTest, TheMarkingFollowsThePickedPair) {
    auto model = opened();
    ASSERT_TRUE(model->markedText());
    EXPECT_EQ(test::notation(*model->markedText()), "One\n[-third-]\n{+fourth+}");
    // Hiding the changes drops the marking at once, without a new pick. Showing them again lets
    // the next pick be marked against its own older neighbour.
    model->setShowsChanges(false);
    EXPECT_FALSE(model->markedText());
    model->setShowsChanges(true);
    model->pick(second);
    EXPECT_EQ(test::notation(*model->markedText()), "One\n[-first-]\n{+second+}");
    model->pick(first);
    EXPECT_FALSE(model->markedText());
}

TEST_F(HistoryModelTest, TooLongToCompareIsNoSpacingNote) {
    // One letter followed by changeLineLimit line breaks makes changeLineLimit + 1 lines, one more
    // than the limit.
    const QString longText = QStringLiteral("T") + QString(changeLineLimit, u'\n');
    save({noteID, longText + QStringLiteral("x"), berlin("2024-06-02 11:00:00")});
    auto model = opened();
    EXPECT_TRUE(model->changesBase());
    // Beyond the limit the newer text is returned without marks, which is also how a change of
    // spacing looks. The note must therefore not be concluded from missing marks alone.
    EXPECT_EQ(model->markedText(), longText + QStringLiteral("x"));
    EXPECT_FALSE(model->spacingOnlyNote());
}

struct StoredCase {
    const char* name;
    // Empty means that the key is not written at all, which is different from a stored value that
    // cannot be understood.
    std::optional<QVariant> stored;
    bool showsChanges;
};

void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class ShowsChangesDefaultTest : public HistoryFixture, public testing::WithParamInterface<StoredCase> {};

TEST_P(ShowsChangesDefaultTest, ReadsABoolOrItsText) {
    const StoredCase& c = GetParam();
    // Stored before the model is made, since a new model is what takes the setting up.
    if (c.stored)
        userDefaults()->setValue(HistoryModel::showsChangesKey, *c.stored);
    EXPECT_EQ(makeModel()->showsChanges(), c.showsChanges);
}

// Only false and the word "false" turn the changes off. Values that are neither a bool nor its
// text, such as 0 or "no", count as absent and leave the default of true.
INSTANTIATE_TEST_SUITE_P(Stored, ShowsChangesDefaultTest,
                         testing::Values(StoredCase{"absent", std::nullopt, true},
                                         StoredCase{"falseBool", QVariant(false), false},
                                         StoredCase{"trueBool", QVariant(true), true},
                                         StoredCase{"falseText", QVariant(QStringLiteral("false")), false},
                                         StoredCase{"zeroNumber", QVariant(0), true},
                                         StoredCase{"otherText", QVariant(QStringLiteral("no")), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryModelTest, EverySettingOfShowsChangesIsStored) {
    auto model = makeModel();
    ASSERT_FALSE(userDefaults()->contains(HistoryModel::showsChangesKey));
    int changes = 0;
    QObject::connect(model.get(), &HistoryModel::changed, [&] { ++changes; });
    // True is already the value in force, so nobody is told of a change, but the key is still
    // written. From then on the choice no longer depends on the default.
    model->setShowsChanges(true);
    EXPECT_EQ(boolDefault(HistoryModel::showsChangesKey), true);
    EXPECT_EQ(changes, 0);
    model->setShowsChanges(false);
    EXPECT_EQ(boolDefault(HistoryModel::showsChangesKey), false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(makeModel()->showsChanges());
    // The settings file itself holds it where a second program run finds it.
    QSettings file(home.file(QStringLiteral(".config/com.quorvath.quillkit/com.quorvath.quillkit.conf")),
                   QSettings::IniFormat);
    // Compared as text, because a bool and its word read the same this way.
    EXPECT_EQ(file.value(HistoryModel::showsChangesKey).toString(), "false");
}

TEST_F(HistoryModelTest, RowsWithTheNowRow) {
    auto model = opened();
    // The newest day keeps a run of two after the now row took the newest.
    EXPECT_EQ(describe(model->rows()),
              (QStringList{"now 4", "day 06-02 00:00", "run 3", "day 06-01 00:00", "version 1"}));
    // The rows follow this switch without opening the note again. Version 4 goes back into its
    // run, and since it is the picked one the run shows open with its members, newest first.
    model->setSavingIsLevel(false);
    EXPECT_EQ(describe(model->rows()),
              (QStringList{"day 06-02 00:00", "run 4 open", "version 4 in run", "version 3 in run",
                           "version 2 in run", "day 06-01 00:00", "version 1"}));
}

TEST_F(HistoryModelTest, ANewestDayOfOneVersionGetsNoHeaderUnderTheNowRow) {
    // This version is the only one of its day, so nothing is left there once the now row has taken
    // it. The run of the day before stays whole and keeps the name 4.
    const int64_t fifth = save({noteID, QStringLiteral("One\nfifth"), berlin("2024-06-03 08:00:00")});
    auto model = opened();
    EXPECT_EQ(model->picked(), fifth);
    model->pick(first);
    EXPECT_EQ(describe(model->rows()),
              (QStringList{"now 5", "day 06-02 00:00", "run 4", "day 06-01 00:00", "version 1"}));
}

TEST_F(HistoryModelTest, ToggleRunOpensAndClosesButKeepsThePickedRunOpen) {
    auto model = opened(false);
    // Moves the pick out of the run, which would otherwise be shown open from the start. Row 0 is
    // the header of the day and row 1 the run.
    model->pick(first);
    const VersionRun run = model->rows()[1].group;
    EXPECT_EQ(describe(model->rows())[1], "run 4");
    model->toggleRun(run);
    // An opened run is remembered by its identity, the id of its newest member.
    EXPECT_EQ(model->opened(), std::set<int64_t>{fourth});
    EXPECT_EQ(describe(model->rows())[1], "run 4 open");
    model->toggleRun(run);
    EXPECT_TRUE(model->opened().empty());

    // Holding the picked version, it stays open; toggling it while not opened does nothing.
    model->pick(third);
    // The run is open because it holds the pick. opened() stays empty, so the run closes again
    // once the pick leaves it.
    EXPECT_EQ(describe(model->rows())[1], "run 4 open");
    model->toggleRun(run);
    EXPECT_TRUE(model->opened().empty());
    EXPECT_EQ(describe(model->rows())[1], "run 4 open");
}

TEST_F(HistoryModelTest, MoveWalksTheListedVersionsWithoutWrapping) {
    auto model = opened(false);
    model->pick(first);
    // A positive offset goes down the list to older versions, and at the end the pick stays
    // instead of wrapping round.
    model->move(+1);
    EXPECT_EQ(model->picked(), first);
    // Members of a closed run are not listed, so nothing is above the oldest version.
    model->move(-1);
    EXPECT_EQ(model->picked(), first);

    model->pick(second); // its run is shown open
    model->move(-1);
    EXPECT_EQ(model->picked(), third);
    model->move(-1);
    EXPECT_EQ(model->picked(), fourth);
    model->move(-1);
    EXPECT_EQ(model->picked(), fourth);

    // Under the now row the rest of the run is closed, and moving jumps over it.
    model->setSavingIsLevel(true);
    model->move(+1);
    EXPECT_EQ(model->picked(), first);
    model->move(-1);
    EXPECT_EQ(model->picked(), fourth);
}

TEST_F(HistoryModelTest, MoveWithNothingPickedDoesNothing) {
    // Under the now row two versions are listed, so a move from either end would land on a version.
    auto model = opened();
    model->setPicked(std::nullopt);
    // Taken after the pick was dropped, so the comparison shows what move() does and not what
    // setPicked() does.
    const std::optional<VersionContent> content = model->content();
    for (const int offset : {+1, -1}) {
        SCOPED_TRACE(offset);
        model->move(offset);
        EXPECT_EQ(model->picked(), std::nullopt);
        EXPECT_EQ(model->content(), content);
    }
}

} // namespace
} // namespace quillby
