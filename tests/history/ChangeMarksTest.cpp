/*
 * Checks that applyChangeMarks finds the marks in a document's text, styles the text between
 * partners as added or removed, and deletes the marks. Plain documents cover the pairing rules,
 * and notes put through the renderer show that links, bold text and tables survive. Most checks
 * read the result back from the character formats, since the text alone no longer tells what
 * changed.
 */
#include "history/ChangeMarks.h"

#include "MarkNotation.h"
#include "history/NoteRenderer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using test::withMarks;

// The document's text with added ranges as "{…}" and removed ranges as "[…]", read from the formats.
QString changedRanges(const QTextDocument& document) {
    // The changed property decides whether a fragment gets brackets at all; strikeout then tells
    // removed text from added.
    QString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            result += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.boolProperty(changedAttributeKey))
                result += fragment.text();
            else if (format.fontStrikeOut())
                result += u'[' + fragment.text() + u']';
            else
                result += u'{' + fragment.text() + u'}';
        }
    }
    // A range whose text has several formats comes as several fragments, so "{a}{b}" is joined to
    // "{ab}". Ranges on separate lines stay apart because of the line feed between them.
    return result.replace(QStringLiteral("}{"), QString()).replace(QStringLiteral("]["), QString());
}

struct MarksCase {
    const char* name;
    QString marked; // in mark notation
    QString expected;
};

// Without this, GoogleTest would print the parameter as raw bytes.
void PrintTo(const MarksCase& c, std::ostream* out) {
    *out << c.name;
}

class ApplyChangeMarksTest : public testing::TestWithParam<MarksCase> {};

TEST_P(ApplyChangeMarksTest, ColoursPairedRangesAndDeletesEveryMark) {
    QTextDocument document;
    document.setPlainText(withMarks(GetParam().marked));
    applyChangeMarks(document, Appearance::light);
    EXPECT_EQ(changedRanges(document), GetParam().expected);
}

// In "{+x[-y-]z+}" the second opening replaces the first as the pending one, so only y is coloured
// and the last closing mark finds nothing to close: "x[y]z". A closing mark of the other kind also
// ends the pending range without colour. Marks without a partner are still deleted. The names
// become parts of test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyChangeMarksTest,
                         testing::Values(MarksCase{"noMarks", "plain text\nsecond", "plain text\nsecond"},
                                         MarksCase{"added", "a {+new+} b", "a {new} b"},
                                         MarksCase{"removed", "a [-old-] b", "a [old] b"},
                                         MarksCase{"emptyPair", "a{++}b[--]c", "abc"},
                                         MarksCase{"closingIsNotThePartner", "a{+b-]c", "abc"},
                                         MarksCase{"laterOpeningReplacesEarlier", "{+x[-y-]z+}", "x[y]z"},
                                         MarksCase{"closingWithNothingPending", "a+}b-]c", "abc"},
                                         MarksCase{"unpairedOpening", "a{+b", "ab"},
                                         MarksCase{"acrossLines", "a{+b\nc+}d", "a{b}\n{c}d"}),
                         [](const testing::TestParamInfo<MarksCase>& info) { return info.param.name; });

TEST(ApplyChangeMarksTest, GivesRemovedTextTheWarningStyleOverTheRenderersAttributes) {
    const auto document = renderNote(withMarks("**keep [-gone-]** and {+[link](https://example.com)+}"), {},
                                     460, Appearance::dark);
    applyChangeMarks(*document, Appearance::dark);
    // The positions below count in this text, "gone" starting at 5 and "link" at 14, so the test
    // stops here if it differs.
    ASSERT_EQ(document->begin().text(), "keep gone and link");

    QTextCursor cursor(document.get());
    const auto formatAt = [&](int position) {
        // charFormat describes the character before the cursor, so the cursor goes one past the
        // character asked for.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    const QTextCharFormat removed = formatAt(5);
    EXPECT_TRUE(removed.boolProperty(changedAttributeKey));
    EXPECT_EQ(removed.background().color(), Palette::removedFill.resolve(Appearance::dark));
    EXPECT_EQ(removed.foreground().color(), Palette::warning.resolve(Appearance::dark));
    EXPECT_TRUE(removed.fontStrikeOut());
    // The bold comes from the note's own markup, so the change style must be merged into the
    // format and not replace it. The link address below is kept in the same way.
    EXPECT_EQ(removed.fontWeight(), QFont::Bold);

    const QTextCharFormat added = formatAt(14);
    EXPECT_TRUE(added.boolProperty(changedAttributeKey));
    EXPECT_EQ(added.background().color(), Palette::addedFill.resolve(Appearance::dark));
    EXPECT_EQ(added.foreground().color(), Palette::accent.resolve(Appearance::dark));
    EXPECT_EQ(added.anchorHref(), "https://example.com");
    EXPECT_FALSE(added.fontStrikeOut());

    // The word "keep" is bold like "gone" but lies outside the marks.
    EXPECT_FALSE(formatAt(0).boolProperty(changedAttributeKey));
}

TEST(ApplyChangeMarksTest, ColoursOnlyTheMarkedTextOfTableCells) {
    // The pair opens in the first cell and closes in the second, so one range spans a cell
    // boundary.
    const auto document = renderNote(withMarks("| x {+a | b+} y |\n| c | d |"), {}, 460);
    const int lengthBefore = document->characterCount();
    applyChangeMarks(*document);
    // Each mark is a single character, so exactly two go, and the cell boundary between them
    // stays.
    EXPECT_EQ(document->characterCount(), lengthBefore - 2);
    // The line feeds at both ends come from the empty blocks before and after the table.
    EXPECT_EQ(changedRanges(*document), "\nx {a}\n{b} y\nc\nd\n");
}

TEST(ApplyChangeMarksTest, TheFirstChangedRangeIsTheFirstChangedText) {
    const auto document = renderNote(withMarks("# Title\n\nsome text\nmore [-old-] {+new+}"), {}, 460);
    applyChangeMarks(*document);
    // Both loops also test this value, so the search ends at the first changed fragment and later
    // ones cannot overwrite it.
    int first = -1;
    for (QTextBlock block = document->begin(); block.isValid() && first < 0; block = block.next())
        for (auto it = block.begin(); !it.atEnd() && first < 0; ++it)
            if (it.fragment().charFormat().boolProperty(changedAttributeKey))
                first = it.fragment().position();
    // The fragment's position counts characters from the start of the document, so it can index
    // the plain text directly.
    EXPECT_EQ(document->toPlainText().mid(first, 3), "old");
}

} // namespace
} // namespace quillby
