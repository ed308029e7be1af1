/*
 * Checks how the differences between two versions of a note are written into the newer text, from
 * the whole comparison down to its steps. A table of cases and a few larger inputs go through
 * markChanges, while the later tests call lineDifference, wordTokens, wrapMarked and markLine
 * directly, so a failure there points at one step. Tables of cases read the result through
 * notation, which shows added text as {+text+} and removed text as [-text-]. The random and the
 * character-by-character tests compute their expectation beside the call instead, from a table of
 * common subsequences or from changePrefixPattern.
 */
#include "history/NoteChanges.h"

#include "MarkNotation.h"
#include "history/NoteBlocks.h"
#include "ui/UnicodeText.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>

namespace quillby {
namespace {

using test::notation;
using test::withMarks;

struct ChangeCase {
    // Also becomes the last part of the test's name, so GoogleTest needs it to be unique and made
    // of letters, digits or underscores.
    const char* name;
    QString before;
    QString text;
    QString expected; // in mark notation
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase. Failures then print the case name instead of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

// Carries the parameter for the TEST_P below. The plain TESTs that use the same suite name do not
// derive from it; the parameterised ones are registered as Cases/MarkChangesTest, so the two
// suites stay apart.
class MarkChangesTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(MarkChangesTest, MarksWhatTheNewerTextAddedAndRemoved) {
    const ChangeCase& c = GetParam();
    // The newer text is the first argument and the older one the second, the reverse of the field
    // order in ChangeCase. Swapping them would turn additions into removals.
    EXPECT_EQ(notation(markChanges(c.text, c.before)), c.expected);
}

// The same word in two canonically equivalent spellings: one code point for the accented letter
// here, a plain e followed by a combining accent below. A comparison by code units would see a
// change where the cases expect none.
const QString composed = QStringLiteral("caf\u00E9");
const QString decomposed = QStringLiteral("cafe\u0301");

// A changed line gets word marks when at least half of its words are kept, otherwise the old line
// is marked whole above the new one. "The quick brown fox" keeps 3 of 4 words and "alpha beta" 1
// of 2, so both are marked word by word; "one two three four" keeps 1 of 4 and is replaced whole.
// With several removed lines against one added, the first is paired with it and the others follow
// as whole removals. Differences only in spacing, blank lines or normalisation leave no marks, and
// the newer spelling is the one returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkChangesTest,
    testing::Values(
        ChangeCase{"equal", "a\nb", "a\nb", "a\nb"},
        ChangeCase{"onlyNormalisationDiffers", composed + " au lait", decomposed + " au lait",
                   decomposed + " au lait"},
        ChangeCase{"keptWordsCompareCanonically", decomposed + " noir", composed + " blanc",
                   composed + " [-noir-] {+blanc+}"},
        ChangeCase{"addedBlankLines", "a\nb", "a\n\n\nb\n", "a\n\n\nb\n"},
        ChangeCase{"removedBlankLines", "a\n\n\nb", "a\nb", "a\nb"},
        ChangeCase{"spacesAtLineEnd", "a b\nc", "a b  \t\nc", "a b  \t\nc"},
        ChangeCase{"spacingBetweenWords", "one two three", "one   two\tthree", "one   two\tthree"},
        ChangeCase{"todoTicked", "- [ ] buy milk", "- [x] buy milk", "- [x] {+buy milk+}"},
        ChangeCase{"wordReplaced", "The quick brown fox", "The quick red fox",
                   "The quick [-brown-] {+red+} fox"},
        ChangeCase{"fewerThanHalfKept", "one two three four", "five six seven four",
                   "[-one two three four-]\n{+five six seven four+}"},
        // Every word has its equal on the other side, but no order keeps more than one of them.
        ChangeCase{"reorderedWordsKeepTooFew", "a b c d", "d c b a", "[-a b c d-]\n{+d c b a+}"},
        ChangeCase{"exactlyHalfKept", "alpha beta", "alpha gamma", "alpha [-beta-] {+gamma+}"},
        ChangeCase{"addedCodeBlock", "x", "x\n```\nlet a = 1\n```", "x\n```\n{+let a = 1+}\n```"},
        ChangeCase{"removedCodeBlock", "```\nlet a = 1\n```\nend", "end", "[-let a = 1-]\nend"},
        ChangeCase{"addedTableRow", "x", "x\n| a | b |", "x\n|{+ a | b +}|"},
        ChangeCase{"addedRowWithoutClosingPipe", "x", "x\n| a | b", "x\n|{+ a | b+}"},
        ChangeCase{"addedLonePipe", "x", "x\n|", "x\n{+|+}"},
        ChangeCase{"tableRowMarkedInsideSurroundingSpace", "x", "x\n  | a |  ", "x\n|{+ a +}|"},
        ChangeCase{"rowClosingPipeCountsCharacters", "x", "x\n|\u0301|", "x\n|{+\u0301|+}"},
        ChangeCase{"addedHeading", "x", "x\n## Plans", "x\n## {+Plans+}"},
        ChangeCase{"addedEmptyBullet", "x", "x\n- ", "x\n- "},
        ChangeCase{"removedEmptyBullet", "x\n- ", "x", "x"},
        ChangeCase{"numberedAndQuotePrefixesStayOutside", "x", "x\n12) a\n> b", "x\n12) {+a+}\n> {+b+}"},
        ChangeCase{"threeRemovedAgainstOneAdded", "a\nkeep one two\nx y\nz w\nend", "a\nkeep one three\nend",
                   "a\nkeep one [-two-] {+three+}\n[-x y-]\n[-z w-]\nend"},
        ChangeCase{"newRestEmpty", "- item", "- ", "- [-item-]\n- "},
        ChangeCase{"againstEmptyText", "", "a\n\nb", "{+a+}\n\n{+b+}"},
        ChangeCase{"carriageReturnStaysWithItsLine", "a\r\nb", "a\r\nc", "a\r\n[-b-]\n{+c+}"},
        // A carriage return at the end of a line stays after the marks, where the renderer drops it.
        ChangeCase{"carriageReturnAfterAReplacedLastWord", "a\r\none two\r\nb", "a\r\none three\r\nb",
                   "a\r\none [-two-] {+three+}\r\nb"},
        ChangeCase{"carriageReturnAfterAnAddedLine", "a\r\nb", "a\r\nnew\r\nb", "a\r\n{+new+}\r\nb"},
        ChangeCase{"carriageReturnAfterARemovedLine", "a\r\nold\r\nb", "a\r\nb", "a\r\n[-old-]\r\nb"},
        ChangeCase{"carriageReturnAfterAnAddedRow", "x\r\n", "x\r\n| a | b |\r\n", "x\r\n|{+ a | b +}|\r\n"},
        ChangeCase{"carriageReturnAfterAnAddedHeading", "x", "x\n## Plans\r", "x\n## {+Plans+}\r"},
        // Separators are never marked, as fences are: an added one stays a rule, a removed one goes.
        ChangeCase{"addedSeparators", "x", "x\n---\n***\n-----", "x\n---\n***\n-----"},
        ChangeCase{"removedSeparator", "x\n***\ny", "x\ny", "x\ny"},
        ChangeCase{"separatorReplacedByText", "x\n---", "x\nmore", "x\n{+more+}"},
        ChangeCase{"textReplacedBySeparator", "x\nmore", "x\n---", "x\n[-more-]\n---"},
        // Word marks would stand before the backticks, and the renderer would lose the code block.
        ChangeCase{"changedFenceIsNeverMarked", "```js x\ncode\n```", "```py x\ncode\n```",
                   "```py x\ncode\n```"},
        // Word marks would stand before the first pipe, and the row would leave its table.
        ChangeCase{"changedRowIsMarkedWhole", "|a | b |", "|c | b |", "|[-a | b -]|\n|{+c | b +}|"},
        ChangeCase{"addedTableKeepsItsAlignmentRow", "x", "x\n| A | B |\n|---|:-:|\n| 1 | 2 |",
                   "x\n|{+ A | B +}|\n|---|:-:|\n|{+ 1 | 2 +}|"},
        ChangeCase{"removedTableDropsItsAlignmentRow", "| A | B |\n| --- | --- |\n| 1 | 2 |\ny", "y",
                   "|[- A | B -]|\n|[- 1 | 2 -]|\ny"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST(MarkChangesTest, AMarkedTableStillParsesAsTheSameTable) {
    const QString table = "| A | B |\n|---|---|\n| 1 | 2 |";
    // Only "intro" is common to both sides, so every line of the table counts as added. Marks
    // before a first pipe or on the alignment row would keep the parser from seeing this table.
    const std::vector<NoteBlock> blocks = parseBlocks(markChanges("intro\n" + table, "intro"));
    // Fatal checks, because the lines below index the second block.
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_TRUE(blocks[1].is(NoteBlock::Kind::table));
    // The header and the one data row; the alignment row is not counted.
    EXPECT_EQ(blocks[1].rows.size(), 2u);
    EXPECT_EQ(blocks[1].rows[1].size(), 2);
}

QString numberedLines(int count, int changedLine = -1) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << (i == changedLine ? QStringLiteral("changed %1").arg(i) : QStringLiteral("line %1").arg(i));
    return lines.join(u'\n');
}

TEST(MarkChangesTest, ComparesUpToTheLineLimitOnEachSide) {
    const int limit = int(changeLineLimit);
    // Exactly at the limit the texts are still compared, so the one changed line must leave marks
    // in the result.
    EXPECT_NE(markChanges(numberedLines(limit, 7), numberedLines(limit)), numberedLines(limit, 7));

    // One line more on either side turns the comparison off, and the newer text comes back
    // unmarked. The first check exceeds the limit with the newer text, the second with the older
    // one.
    const QString longer = numberedLines(limit + 1, 7);
    EXPECT_EQ(markChanges(longer, numberedLines(limit)), longer);
    EXPECT_EQ(markChanges(numberedLines(limit, 7), numberedLines(limit + 1)), numberedLines(limit, 7));
}

// Checks a script against the longest common subsequence found by the textbook table.
TEST(LineDifferenceTest, GivesAShortestScriptOfRemovalsAndInsertions) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        // Both bounds are inclusive, so either sequence may be empty. Odd rounds draw from three
        // values and even ones from six; fewer values mean more repeats, and so more ways to align
        // the two sequences.
        std::uniform_int_distribution<int> length(0, 14), symbol(0, round % 2 ? 2 : 5);
        std::vector<int> a(length(random)), b(length(random));
        for (int& s : a)
            s = symbol(random);
        for (int& s : b)
            s = symbol(random);

        // common[i][j] is the length of the longest common subsequence of a from i on and b from j
        // on. The extra row and column stay zero and stand for a side that has run out.
        std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1));
        // Runs backwards because each cell reads those at i + 1 and j + 1. For a = {1, 2} and b =
        // {2, 1}, common[1][0] and common[0][1] are both 1, and as 1 differs from 2, common[0][0]
        // is their maximum, 1.
        for (size_t i = a.size(); i-- > 0;)
            for (size_t j = b.size(); j-- > 0;)
                common[i][j] =
                    a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);

        const OffsetSets difference = lineDifference(a, b);
        std::vector<int> keptOld, keptNew;
        for (size_t i = 0; i < a.size(); ++i)
            if (!difference.removed[i])
                keptOld.push_back(a[i]);
        for (size_t j = 0; j < b.size(); ++j)
            if (!difference.inserted[j])
                keptNew.push_back(b[j]);
        // Equal remainders show that the script turns a into b; a remainder as long as the longest
        // common subsequence shows that no shorter script exists. Which of several shortest
        // scripts is chosen is left open.
        ASSERT_EQ(keptOld, keptNew) << "round " << round;
        ASSERT_EQ(int(keptOld.size()), common[0][0]) << "round " << round;
    }
}

TEST(WordTokensTest, CutsRunsOfSpacesAndTabsFromRunsOfOtherCharacters) {
    const auto tokens = [](const QString& s) {
        QStringList result;
        for (QStringView token : wordTokens(s))
            result << token.toString();
        return result;
    };
    EXPECT_EQ(tokens(""), QStringList());
    EXPECT_EQ(tokens("a  b\tc"), (QStringList{"a", "  ", "b", "\t", "c"}));
    EXPECT_EQ(tokens(" x \t"), (QStringList{" ", "x", " \t"}));
    EXPECT_EQ(tokens("a\u00A0b"), QStringList{"a\u00A0b"}); // a no-break space is not a blank character
}

TEST(WrapMarkedTest, EnclosesWordsAndLeavesTheSpacingOutside) {
    EXPECT_EQ(notation(wrapMarked(u"", addedOpen, addedClose)), "");
    EXPECT_EQ(notation(wrapMarked(u" \t ", addedOpen, addedClose)), " \t ");
    EXPECT_EQ(notation(wrapMarked(u" a b\t", addedOpen, addedClose)), " {+a b+}\t");
    // A no-break space counts as text, so it goes inside the marks, unlike the space and the tab
    // above.
    EXPECT_EQ(notation(wrapMarked(u"\u00A0a", removedOpen, removedClose)), "[-\u00A0a-]");
}

TEST(MarkLineTest, KeepsOrDropsWhatMustNotBeMarked) {
    for (const QString line : {"", "  \t", "```swift", "  ``` ", "|---|:--:|", "| - | : |", "---", " *** "}) {
        // The last argument decides what becomes of a line that cannot carry marks: true returns
        // it unchanged, false returns no line at all.
        EXPECT_EQ(markLine(line, addedOpen, addedClose, true), line) << qPrintable(line);
        EXPECT_EQ(markLine(line, removedOpen, removedClose, false), std::nullopt) << qPrintable(line);
    }
    // Two dashes make no separator.
    EXPECT_EQ(notation(*markLine(u"--", addedOpen, addedClose, true)), "{+--+}");
}

// Lines are split without the pattern when their first character rules a prefix out.
TEST(ChangePrefixPatternTest, EveryAsciiStartSplitsAsThePatternSays) {
    for (char16_t c = 1; c < 0x80; ++c) {
        if (c == u'|')
            continue; // a table row, marked inside its pipes
        // The first two rests put a space or a letter after the character, and ". z" makes a
        // numbered item out of a digit.
        for (const QString& rest : {QStringLiteral(" x"), QStringLiteral("x y"), QStringLiteral(". z")}) {
            const QString line = QChar(c) + rest;
            IcuMatcher matcher(changePrefixPattern(), line);
            // lookingAt matches only at the start of the line, and no match means an empty prefix.
            // "# x" is cut after two characters and gives "# {+x+}", while "a x" is cut at 0 and
            // is marked whole.
            const qsizetype cut = matcher.lookingAt() ? matcher.end() : 0;
            const std::optional<QString> expected =
                isBlank(QStringView(line).sliced(cut))
                    ? std::optional<QString>(line)
                    : line.first(cut) + addedOpen + line.sliced(cut) + addedClose;
            EXPECT_EQ(markLine(line, addedOpen, addedClose, true), expected) << int(c) << qPrintable(rest);
        }
    }
}

// Seven number signs or a missing space make no heading, so those lines are marked from their
// start. A quote prefix takes at most one space, which leaves the second space of ">  quote"
// inside the marks.
TEST(ChangePrefixPatternTest, LeavesLineMarkersOutsideTheMarks) {
    const struct {
        QString line;
        QString marked;
    } cases[] = {
        {"# Title", "# {+Title+}"},
        {"###### Six", "###### {+Six+}"},
        {"####### Seven", "{+####### Seven+}"},
        {"  - [x] done", "  - [x] {+done+}"},
        {"* item", "* {+item+}"},
        {"+\titem", "+\t{+item+}"},
        {"3. third", "3. {+third+}"},
        {">quote", ">{+quote+}"},
        {">  quote", "> {+ quote+}"},
        {"  plain", "  {+plain+}"},
        {"#tag", "{+#tag+}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notation(*markLine(c.line, addedOpen, addedClose, true)), c.marked) << qPrintable(c.line);
}

} // namespace
} // namespace quillby
