/*
 * Checks how note text is cut into typed blocks and how a table line is cut into cells, against
 * tables of expected values. Each named case runs parseBlocks once and compares the whole vector,
 * so the order and number of blocks count as much as their contents. The PrintTo overloads shape
 * what GoogleTest prints for blocks and cases. The cell tests call tableCells directly; where
 * change marks matter, the row goes in with real mark characters and the cells are turned back
 * into bracket notation for comparison.
 */
#include "history/NoteBlocks.h"

#include "MarkNotation.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillby {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoteBlock and outside the unnamed one, or failed comparisons would no longer use it.
void PrintTo(const NoteBlock& b, std::ostream* out) {
    using Kind = NoteBlock::Kind;
    // There is no default branch, so a compiler that checks enum switches can warn when a new kind
    // has no case here.
    switch (b.kind) {
    case Kind::heading:
        *out << "heading(" << b.level << ", " << qPrintable(b.text) << ")";
        return;
    case Kind::paragraph:
        *out << "paragraph(" << qPrintable(b.text) << ")";
        return;
    case Kind::bullet:
        *out << "bullet(" << b.indent << ", " << qPrintable(b.text) << ")";
        return;
    case Kind::numbered:
        *out << "numbered(" << b.indent << ", " << qPrintable(b.number) << ", " << qPrintable(b.text) << ")";
        return;
    case Kind::todo:
        *out << "todo(" << b.indent << ", " << b.done << ", " << qPrintable(b.text) << ")";
        return;
    case Kind::quote:
        *out << "quote(" << qPrintable(b.text) << ")";
        return;
    case Kind::code:
        *out << "code(" << qPrintable(b.text) << ")";
        return;
    case Kind::table:
        *out << "table(";
        for (const QStringList& row : b.rows)
            *out << "[" << qPrintable(row.join(", ")) << "]";
        *out << ")";
        return;
    case Kind::separator:
        *out << "separator";
        return;
    case Kind::blank:
        *out << "blank";
        return;
    }
}

namespace {

using B = NoteBlock;

struct BlocksCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    QString text;
    std::vector<NoteBlock> expected;
};

// Prints the name alone, which keeps multi-line note texts out of the test listing and the failure
// header.
void PrintTo(const BlocksCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseBlocksTest : public testing::TestWithParam<BlocksCase> {};

TEST_P(ParseBlocksTest, CutsTheTextIntoBlocks) {
    EXPECT_EQ(parseBlocks(GetParam().text), GetParam().expected);
}

// A text that ends in a line feed has one more, empty line: "a\n" gives a paragraph and a blank.
// An unclosed fence takes everything to the end, that empty line included. The indent cases expect
// levels 2, 2 and 1 for four spaces, a tab with two spaces, and three spaces, so an odd space adds
// no level. Carriage returns vanish from the line ends of other blocks, but code keeps them, as in
// "x\r".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBlocksTest,
    testing::Values(
        BlocksCase{"emptyText", "", {B::blank()}},
        BlocksCase{"trailingLineFeed", "a\n", {B::paragraph("a"), B::blank()}},
        BlocksCase{"fencedCode", "```swift\nlet a = 1\n```", {B::code("let a = 1")}},
        BlocksCase{"emptyCode", "```\n```\nafter", {B::code(""), B::paragraph("after")}},
        BlocksCase{"unclosedFence", "```\na\n# b\n", {B::code("a\n# b\n")}},
        BlocksCase{
            "table", "| Name | Size |\n|---|:--:|\n| a | 1 |", {B::table({{"Name", "Size"}, {"a", "1"}})}},
        BlocksCase{"rowWithoutClosingPipe", "| x", {B::table({{"x"}})}},
        BlocksCase{"lonePipeInTable", "| a |\n|\n| b |", {B::table({{"a"}, {"b"}})}},
        BlocksCase{"lonePipe", "|", {B::paragraph("|")}},
        BlocksCase{"tableEndsAtOtherLine", "| a |\nb", {B::table({{"a"}}), B::paragraph("b")}},
        BlocksCase{"crLfTable", "| a |\r\n|---|\r\n| b |\r\n", {B::table({{"a"}, {"b"}}), B::blank()}},
        BlocksCase{"headings", "# Title\n###### Six", {B::heading(1, "Title"), B::heading(6, "Six")}},
        BlocksCase{"notHeadings",
                   "#Title\n####### Seven\n#\tTab",
                   {B::paragraph("#Title"), B::paragraph("####### Seven"), B::paragraph("#\tTab")}},
        BlocksCase{"separators", "---\n***\n-----", {B::separator(), B::separator(), B::separator()}},
        BlocksCase{"notSeparators",
                   "--\n___\n- - -",
                   {B::paragraph("--"), B::paragraph("___"), B::bullet(0, "- -")}},
        BlocksCase{
            "quotes", "> quoted\n>\n>close", {B::quote("quoted"), B::quote(""), B::paragraph(">close")}},
        BlocksCase{"indents",
                   "    - deep\n\t  - mixed\n   - three",
                   {B::bullet(2, "deep"), B::bullet(2, "mixed"), B::bullet(1, "three")}},
        BlocksCase{"todos",
                   "- [x] done\n* [ ] open\n- [X] Done",
                   {B::todo(0, true, "done"), B::todo(0, false, "open"), B::todo(0, true, "Done")}},
        BlocksCase{"notTodos",
                   "* [X] done\n- [ ]\n+ [ ] plus",
                   {B::bullet(0, "[X] done"), B::bullet(0, "[ ]"), B::bullet(0, "[ ] plus")}},
        BlocksCase{"itemTextNotTrimmedAgain", "-  two", {B::bullet(0, " two")}},
        BlocksCase{"numbered",
                   "12. twelve\n2023. year\n\u0663. three",
                   {B::numbered(0, "12.", "twelve"), B::numbered(0, "2023.", "year"),
                    B::numbered(0, "\u0663.", "three")}},
        BlocksCase{"notNumbered", "20231. x\n1) x", {B::paragraph("20231. x"), B::paragraph("1) x")}},
        BlocksCase{"whiteSpace",
                   "   \n\u00A0\t\n  indented text",
                   {B::blank(), B::blank(), B::paragraph("  indented text")}},
        BlocksCase{"carriageReturns",
                   "# Title\r\n- item\r\n> q\r\npara\r\n```\r\nx\r\n```",
                   {B::heading(1, "Title"), B::bullet(0, "item"), B::quote("q"), B::paragraph("para"),
                    B::code("x\r")}},
        // The first rule that applies decides: fence, blank, table, heading, separator, quote, list,
        // paragraph.
        BlocksCase{"fenceBeforeTable", "```|\n| a |\n```", {B::code("| a |")}},
        BlocksCase{"tableBeforeHeading", "|# a", {B::table({{"# a"}})}},
        BlocksCase{"codeLinesAreNotParsed", "```\n# h\n- b\n\n```", {B::code("# h\n- b\n")}},
        BlocksCase{"quoteBeforeList", "> - item", {B::quote("- item")}}),
    [](const testing::TestParamInfo<BlocksCase>& info) { return info.param.name; });

// Splitting "|  | b ||" at the pipes gives five pieces: empty, blanks, " b ", empty, empty. Only
// the first and the last are dropped, so the empty cell before the closing pipe survives and three
// cells remain. A row without outer pipes has nothing to drop.
TEST(TableCellsTest, DropsOnlyTheEmptyPiecesAtEitherEnd) {
    EXPECT_EQ(tableCells(u"| a | b |"), (QStringList{"a", "b"}));
    EXPECT_EQ(tableCells(u"|  | b ||"), (QStringList{"", "b", ""}));
    EXPECT_EQ(tableCells(u"a | b"), (QStringList{"a", "b"}));
}

// A mark may open in one cell and close in another, so each cell is trimmed on its own without
// expecting a balanced pair. A cell with only a blank between its marks keeps the marks, as "{++}"
// shows.
TEST(TableCellsTest, TrimsInsideTheChangeMarksAtACellsEnds) {
    const struct {
        QString row; // in mark notation
        QStringList cells;
    } cases[] = {
        {"|{+ South | Beans +}|", {"{+South", "Beans+}"}},
        {"|[- South | Beans -]|", {"[-South", "Beans-]"}},
        {"| {+ a +} | [- b-]{+c +} |", {"{+a+}", "[-b-]{+c+}"}},
        {"|{+ a | b +}", {"{+a", "b+}"}},
        {"|{+ +}| b |", {"{++}", "b"}},
        // Blanks inside a cell stay.
        {"|{+ broad beans +}|", {"{+broad beans+}"}},
    };
    for (const auto& c : cases) {
        // The cases share one assertion, so the trace tells which row failed.
        SCOPED_TRACE(qPrintable(c.row));
        QStringList cells = tableCells(test::withMarks(c.row));
        // The loop variable is a reference because the cells are rewritten in place before they
        // are compared.
        for (QString& cell : cells)
            cell = test::notation(cell);
        EXPECT_EQ(cells, c.cells);
    }
}

} // namespace
} // namespace quillby
