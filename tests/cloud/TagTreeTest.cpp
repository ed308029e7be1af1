/*
 * Pins down how tag lists become rows: the tree with its open branches and search, the flat list,
 * the two orders, the row names and the marks of a choice. Most tests are tables of inputs with
 * the expected result, run in a loop with a message that names the failing case. The functions
 * share one idea of a path, which the tables spell out: lowercase, canonical form, no empty
 * components.
 */
#include "cloud/TagTree.h"

#include <gtest/gtest.h>

using namespace quillby;

namespace quillby {
// GoogleTest finds this through the namespace of `TagRow`, so it cannot move into the unnamed one
// below. A row prints as {work, 0, 1}.
void PrintTo(const TagRow& row, std::ostream* out) {
    *out << "{" << row.path.toStdString() << ", " << row.depth << ", " << row.hasInside << "}";
}
} // namespace quillby

namespace {

// For tests where the choice and order of rows matter but not depth or `hasInside`.
QStringList pathsOf(const std::vector<TagRow>& rows) {
    QStringList paths;
    for (const TagRow& row : rows)
        paths.push_back(row.path);
    return paths;
}

// One call of `tagTree` and its rows; `why` is printed when they differ.
struct TreeCase {
    const char* why;
    QStringList tags;
    QSet<QString> open;
    QString search;
    std::vector<TagRow> rows;
};

} // namespace

TEST(TagTree, TakesOpenBranchesOrSearchMatchesWithTheirAncestors) {
    // A single deep tag in mixed case. Its ancestors are not listed themselves, yet they get rows,
    // and the rows are in lower case.
    const QStringList q1{"Work/Projects/Q1"};
    // Some cases traced: "proj" is part of "work/projects" and so also of "work/projects/q1", but
    // not of "work/home", which stays out. The search " #  " is trimmed to "#" and then to
    // nothing, so the open set decides. "a//b/" leaves the components "a" and "b", while "/"
    // leaves none and gives no row. "a/b" comes before "a-b" because the first components "a" and
    // "a-b" are compared, not the characters "/" and "-".
    const std::vector<TreeCase> cases = {
        {"closed: top level only", q1, {}, "", {{"work", 0, true}}},
        {"one branch open", q1, {"work"}, "", {{"work", 0, true}, {"work/projects", 1, true}}},
        {"two open",
         q1,
         {"work", "work/projects"},
         "",
         {{"work", 0, true}, {"work/projects", 1, true}, {"work/projects/q1", 2, false}}},
        {"an open path under a closed parent stays hidden", q1, {"work/projects"}, "", {{"work", 0, true}}},
        {"a search ignores the open set",
         q1,
         {"work/projects"},
         "q1",
         {{"work", 0, true}, {"work/projects", 1, true}, {"work/projects/q1", 2, false}}},
        {"matches with their ancestors, not their siblings",
         {"Work/Projects/Q1", "Work/Home", "Home"},
         {},
         "proj",
         {{"work", 0, true}, {"work/projects", 1, true}, {"work/projects/q1", 2, false}}},
        {"'#' and blanks are the empty query: the open set decides",
         q1,
         {"work"},
         " #  ",
         {{"work", 0, true}, {"work/projects", 1, true}}},
        {"case variants collected once",
         {"Work", "work", "WORK/x"},
         {"work"},
         "",
         {{"work", 0, true}, {"work/x", 1, false}}},
        {"empty components dropped",
         {"a//b/", "/", "", "//"},
         {"a"},
         "",
         {{"a", 0, true}, {"a/b", 1, false}}},
        {"component order",
         {"a-b", "a/b", "a"},
         {"a"},
         "",
         {{"a", 0, true}, {"a/b", 1, false}, {"a-b", 0, false}}},
        {"'#' is a tag of its own", {"#"}, {}, "", {{"#", 0, false}}},
        {"markup is plain text", {"<b>x", "b"}, {}, "<B>", {{"<b>x", 0, false}}},
    };
    for (const TreeCase& c : cases)
        EXPECT_EQ(tagTree(c.tags, c.open, c.search), c.rows) << c.why;
}

TEST(TagTree, OneSortedTreeNarrowsAnyWayAgain) {
    // One tree serves all the cases below, and the last repeats the first, so a query that left a
    // trace in the tree would show.
    const SortedTagTree tree({"Work/Projects/Q1", "Work/Home", "Home"});
    struct Case {
        QSet<QString> open;
        QString search;
        QStringList paths;
    };
    // In the "h" case both branches are open, yet "work/projects" is missing: the search alone
    // decides, and "work" is there as the ancestor of "work/home". The "#" case gives the same
    // rows as the empty search before it.
    const std::vector<Case> cases = {
        {{}, "", {"home", "work"}},
        {{}, "proj", {"work", "work/projects", "work/projects/q1"}},
        {{"work"}, "", {"home", "work", "work/home", "work/projects"}},
        {{"work", "work/projects"}, "h", {"home", "work", "work/home"}},
        {{"work"}, "#", {"home", "work", "work/home", "work/projects"}},
        {{}, "", {"home", "work"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathsOf(tree.rows(c.open, c.search)), c.paths) << qPrintable(c.search);
}

TEST(TagTree, ComparesCanonicalFormsByCodePoints) {
    // The same word twice: é as one code point, and as "e" followed by a combining accent.
    const QString nfc = QStringLiteral("caf\u00e9");
    const QString nfd = QStringLiteral("cafe\u0301");
    // One path for both forms, found by a search in either form.
    EXPECT_EQ(pathsOf(tagTree({nfc, nfd.toUpper()}, {}, "")), QStringList{nfc});
    EXPECT_EQ(pathsOf(tagTree({nfd}, {}, nfc)), QStringList{nfc});
    // The hash is dropped, and the capital with its accent becomes é, which is found inside the
    // composed path.
    EXPECT_EQ(pathsOf(tagTree({nfc}, {}, QStringLiteral("#E\u0301"))), QStringList{nfc});
    // U+1F600 comes after U+FF5E by code point, though its UTF-16 units come first.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString tilde = QStringLiteral("\uFF5E");
    EXPECT_EQ(pathsOf(tagTree({emoji, tilde, "z"}, {}, "")), (QStringList{"z", tilde, emoji}));
    // The flat list has to agree with the tree on this order.
    EXPECT_EQ(pathsOf(flatTagRows({emoji, tilde}, "")), (QStringList{tilde, emoji}));
    EXPECT_TRUE(plainPrecedes(nfd, QStringLiteral("cafe\u0302"))); // é (U+00E9) before ê (U+00EA)
}

TEST(TagTree, OrdersByComponents) {
    struct Case {
        QString a, b;
        bool precedes;
    };
    // "a-b" does not precede "a/b", since its first component "a-b" is longer than "a" and starts
    // with it. Equal paths give false, as a sort's comparison must. "Z" precedes "a" because the
    // comparison does not change case: 5A is below 61.
    const std::vector<Case> cases = {
        {"a", "a/b", true},
        {"a/b", "a/b/c", true},
        {"a/b/c", "a-b", true},
        {"a-b", "a/b", false},
        {"a/b", "a/b", false},
        {"b", "a/z", false},
        {"Z", "a", true},
        // Components equal in canonical form: the next ones decide.
        {"e\u0301/a", "\u00e9/b", true},
        {"e\u0301/b", "\u00e9/a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagPathPrecedes(c.a, c.b), c.precedes) << qPrintable(c.a + " < " + c.b);
}

TEST(TagSearch, TrimsBlanksThenHashesAndLowercases) {
    // Blanks go first, then hashes, and blanks are not trimmed a second time: "# work" keeps the
    // blank behind its hash. A hash inside the text stays, as in "a#b". Tab, U+00A0 and U+3000
    // count as blanks, a line break does not.
    const std::vector<std::pair<QString, QString>> cases = {
        {"  #Work# ", "work"}, {"# work", " work"},  {"#", ""},
        {" \t\u3000", ""},     {"\nwork", "\nwork"}, {"\u00a0##a#b##\t", "a#b"},
    };
    for (const auto& [text, query] : cases)
        EXPECT_EQ(normalizeTagSearch(text), query) << qPrintable(text);
}

TEST(FlatTagRows, LowercasedEntriesOnceInPlainOrderWithoutAncestors) {
    const QStringList list{"Work", "work", "Home/Kids"};
    // "Work" and "work" become one row, and "Home/Kids" brings no row for "home". A flat row has
    // depth 0 and nothing inside, whatever its path.
    const std::vector<TagRow> all{{"home/kids", 0, false}, {"work", 0, false}};
    EXPECT_EQ(flatTagRows(list, ""), all);
    EXPECT_EQ(flatTagRows(list, "KID"), (std::vector<TagRow>{{"home/kids", 0, false}}));
    // Plain order of whole strings, not the component order.
    EXPECT_EQ(pathsOf(flatTagRows({"a/b", "a-b"}, "")), (QStringList{"a-b", "a/b"}));
    EXPECT_TRUE(flatTagRows({}, "").empty());
}

TEST(TagRowName, HashAndWholePathAtTheTopElseTheLastComponent) {
    EXPECT_EQ(tagRowName("work/projects", 0), "#work/projects");
    EXPECT_EQ(tagRowName("work/projects", 1), "projects");
    // The blank belongs to the tag and is kept. Below, a path of just "/" has an empty last
    // component.
    EXPECT_EQ(tagRowName(" work", 0), "# work");
    EXPECT_EQ(tagRowName("/", 1), "");
}

TEST(MarkedTags, AncestorsCountAndTheRowsOwnEntryDoesNot) {
    // The entries are in mixed case and one ends in a slash; they still have to match the
    // lowercase paths below.
    const CloudChoice choice{{"Work", "home/"}, {"Old"}};
    struct Case {
        QString path;
        CloudMark mark;
        bool under;
    };
    // "workshop" begins with the same letters as "work" but is another component, so it is not
    // under it. "work/a" is under a synced tag, which does not put it under an excluded one.
    const std::vector<Case> cases = {
        {"work/a", CloudMark::sync, true},     {"work", CloudMark::sync, false},
        {"workshop", CloudMark::sync, false},  {"work/a", CloudMark::exclude, false},
        {"old/x/y", CloudMark::exclude, true}, {"home/kids", CloudMark::sync, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUnderMarkedTag(c.path, c.mark, choice), c.under) << qPrintable(c.path);

    // "work/a" and "Work/B" count; the tag itself and "workshop" do not.
    EXPECT_EQ(syncedInside("work", {"work/a", "Work/B", "work", "workshop"}), 2);
    // Entries are counted, not distinct tags, so a repeated one counts twice.
    EXPECT_EQ(syncedInside("work", {"work/a", "work/a"}), 2);
    // "a//b" reads as "a/b" and is inside; "/a" reads as "a", the tag itself, and is not.
    EXPECT_EQ(syncedInside("a", {"a//b", "/a"}), 1);
}
