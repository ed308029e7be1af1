/*
 * Checks which notes the search model lists for a place and a search text, when it reloads, and
 * what it reports when a query fails. Each fixture test starts with five notes in a store that the
 * model shares, so later changes to the store reach the list only through a reload. The tests call
 * reload after setPlace, while setting a different search text reloads by itself. The last test
 * checks the wording for a note's place without a model.
 */
#include "history/FindNoteModel.h"

#include "support/HistoryFixture.h"
#include "support/HistoryStoreTestPeer.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::HistoryFixture;
using test::titles;

// Three notes in Bear, one in its trash and one gone from Bear, changed one after another.
class FindNoteModelTest : public HistoryFixture {
protected:
    // The change times rise with the ids, so newest first is the reverse of this order. Two titles
    // hold % and _, which the literal-match cases below rely on.
    void SetUp() override {
        save({QStringLiteral("1"), QStringLiteral("Groceries"), 1000});
        save({QStringLiteral("2"), QStringLiteral("100% done"), 2000});
        save({QStringLiteral("3"), QStringLiteral("snake_case names"), 3000});
        save({QStringLiteral("4"), QStringLiteral("Trip to Graz"), 4000, true});
        save({QStringLiteral("5"), QStringLiteral("Gone grocery"), 5000});
        store->markGone({QStringLiteral("5")}, 6000);
        model.setStore(store);
    }

    FindNoteModel model;
};

TEST_F(FindNoteModelTest, StartsInBearWithNothingListed) {
    FindNoteModel fresh;
    EXPECT_EQ(fresh.place(), NotePlace::inBear);
    EXPECT_TRUE(fresh.notes().empty());
    EXPECT_FALSE(fresh.problem());
    EXPECT_EQ(fresh.search(), QString());
    // A missing store is an empty list, not a problem, both for a plain reload and for one set off
    // by a search.
    fresh.reload(); // without a store
    fresh.setSearch(QStringLiteral("G"));
    EXPECT_TRUE(fresh.notes().empty());
    EXPECT_FALSE(fresh.problem());
}

TEST_F(FindNoteModelTest, ListsEachPlaceNewestFirst) {
    model.reload();
    EXPECT_EQ(titles(model.notes()), (QStringList{"snake_case names", "100% done", "Groceries"}));
    // This place takes in both the trashed note and the one marked gone.
    model.setPlace(NotePlace::noLongerInBear);
    model.reload();
    EXPECT_EQ(titles(model.notes()), (QStringList{"Gone grocery", "Trip to Graz"}));
    // The search works within the chosen place: Groceries also holds "gro" but stays out.
    model.setSearch(QStringLiteral("gro"));
    EXPECT_EQ(titles(model.notes()), QStringList{"Gone grocery"});
}

struct SearchCase {
    const char* name;
    QString search;
    QStringList titles;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name;
}

// Joins the fixture to the parameter interface so that every search case starts from the same five
// notes.
class FindNoteSearchTest : public FindNoteModelTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(FindNoteSearchTest, FindsTitlesHoldingTheTrimmedText) {
    // Each case differs from the initial empty search, so this call alone loads the list.
    model.setSearch(GetParam().search);
    EXPECT_EQ(titles(model.notes()), GetParam().titles);
    EXPECT_FALSE(model.problem());
}

// Trimming removes tabs and Unicode spaces such as U+3000 and U+00A0 but keeps a line break, which
// then matches no title. Blanks alone trim to nothing and list the whole place. If % or _ reached
// SQL's LIKE as a wildcard, either would find all three titles.
INSTANTIATE_TEST_SUITE_P(
    Searches, FindNoteSearchTest,
    testing::Values(SearchCase{"plain", "Groc", {"Groceries"}}, SearchCase{"tabs", "\tGroc\t", {"Groceries"}},
                    SearchCase{"unicodeSpaces", QStringLiteral("\u3000Groc\u00A0\u2009"), {"Groceries"}},
                    SearchCase{"lineBreakStays", "Groc\n", {}},
                    SearchCase{"onlyBlanks", " \t ", {"snake_case names", "100% done", "Groceries"}},
                    SearchCase{"percentIsLiteral", "%", {"100% done"}},
                    SearchCase{"underscoreIsLiteral", "_", {"snake_case names"}},
                    SearchCase{"asciiLettersInEitherCase", "GROC", {"Groceries"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindNoteModelTest, OnlyADifferentSearchTextReloads) {
    int changes = 0;
    QObject::connect(&model, &FindNoteModel::changed, [&] { ++changes; });
    model.setSearch(QStringLiteral("Gr"));
    EXPECT_EQ(titles(model.notes()), QStringList{"Groceries"});
    // Saved behind the model's back: Grapes can appear only after a reload, so it shows whether
    // one ran.
    save({QStringLiteral("6"), QStringLiteral("Grapes"), 7000});

    changes = 0;
    model.setSearch(QStringLiteral("Gr"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(titles(model.notes()), QStringList{"Groceries"});

    // Trimmed it is the same search, but the text differs.
    model.setSearch(QStringLiteral("Gr "));
    EXPECT_EQ(titles(model.notes()), (QStringList{"Grapes", "Groceries"}));
    EXPECT_EQ(model.trimmedSearch(), "Gr");
}

TEST_F(FindNoteModelTest, AFailedSearchEmptiesTheListUntilTheNextGoodOne) {
    model.reload();
    ASSERT_FALSE(model.notes().empty());
    // With the table renamed, the next query fails. The list was filled first, so finding it empty
    // afterwards shows that the failure cleared it.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE notes RENAME TO elsewhere"));
    model.setSearch(QStringLiteral("G"));
    EXPECT_TRUE(model.notes().empty());
    ASSERT_TRUE(model.problem());
    EXPECT_TRUE(model.problem()->contains(QStringLiteral("no such table")));

    HistoryStoreTestPeer::db(*store).run(QStringLiteral("ALTER TABLE elsewhere RENAME TO notes"));
    // The search text outlives the failure: this reload still looks for "G" and finds one title,
    // not all three.
    model.reload();
    EXPECT_FALSE(model.problem());
    EXPECT_EQ(titles(model.notes()), QStringList{"Groceries"});
}

TEST(PlaceLabelTest, SaysWhereTheNoteIs) {
    const auto label = [](bool trashed, std::optional<Seconds> gone) {
        NoteSummary note;
        note.trashed = trashed;
        note.gone = gone;
        return placeLabel(note);
    };
    EXPECT_EQ(label(false, std::nullopt), std::nullopt);
    EXPECT_EQ(label(true, std::nullopt), QStringLiteral("In Bear\u2019s trash"));
    // Being gone outranks being trashed, so both values of `trashed` give the same label.
    EXPECT_EQ(label(false, 10.0), QStringLiteral("No longer in Bear"));
    EXPECT_EQ(label(true, 10.0), QStringLiteral("No longer in Bear"));
}

} // namespace
} // namespace quillby
