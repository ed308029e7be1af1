/*
 * Checks the document that renderNote builds by reading its blocks, character formats, tables,
 * frames and images. Most tests share a fixture that renders one note afresh for each of them and
 * finds places in it by their visible text. Other tests render short texts of their own, and two
 * helpers reduce such a document to horizontal positions or to a string of styled runs. The tests
 * with change marks follow the path a marked note takes: the marks go into the text, the text is
 * rendered, and the marks are turned into formats afterwards.
 */
#include "history/NoteRenderer.h"

#include "MarkNotation.h"
#include "history/ChangeMarks.h"
#include "history/NoteChanges.h"
#include "ui/AppFont.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <gtest/gtest.h>

namespace quillby {
namespace {

// The tests look for the first match, so a new line placed early can take over a piece that a
// later one was found by. Order matters as well: the blank line must follow the quote, the rule
// must follow the blank line, and the images must stay last.
const QString fixtureNote = R"(# Title
Plain **bold _and italic_ text**, ~~gone~~, ==mark== and `code` here.
## Second
[site](https://example.com) [[Other note]] https://example.com/x) #idea #a/b-c #123 a#b &#39; 2*3*4 snake_case_name *it* _it2_
text <!-- hidden --> more
- bullet
    - deep
3. third
- [x] done [link](https://example.com)
- [ ] open
> quoted **strong**

---
| A | B |
|---|---|
| 1 | 2 | 3 |
| x |
| y | z |
```
**not bold** <!-- stays -->
```
![](Photo%201.jpeg) ![](small.png) ![](sub/scan.png) ![](report.pdf) ![](unsaved.png))";

// Turns points into pixels at 96 to the inch: a font of 18 points is 24 pixels high.
double sizeOf(const QTextCharFormat& format) {
    return format.fontPointSize() * 96.0 / 72.0;
}

class NoteRendererTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Only the dimensions of the images matter, so their pixels are left unset. This one is
        // twice as wide as the 460 that the image test expects it to be shown at.
        QImage(920, 600, QImage::Format_RGB32).save(folder.filePath("large.png"));
        QImage(200, 100, QImage::Format_RGB32).save(folder.filePath("small.png"));
        QImage(50, 40, QImage::Format_RGB32).save(folder.filePath("scan.png"));
        QFile pdf(folder.filePath("report.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4");
        pdf.close();
        // The attachments differ in how they can be shown: the first has a name with a space,
        // which the note writes as %20, the third is named in the note with a folder before it,
        // the fourth is saved but is no image, and the last has no saved file.
        const AttachmentFiles files = attachmentFiles({
            {"f1", "Photo 1.jpeg", 1, folder.filePath("large.png"), {}, {}},
            {"f2", "small.png", 1, folder.filePath("small.png"), {}, {}},
            {"f3", "scan.png", 1, folder.filePath("scan.png"), {}, {}},
            {"f4", "report.pdf", 1, folder.filePath("report.pdf"), {}, {}},
            {"f5", "unsaved.png", 1, std::nullopt, {}, {}},
        });
        // Rendered for a fixed appearance, so that the expected colours do not depend on the
        // machine's setting.
        document = renderNote(fixtureNote, files.files, files.widestImage, Appearance::light);
    }

    QTextBlock block(const QString& text) const {
        // Walks all blocks in document order, those inside table cells and frames included, which
        // is how a cell's text can be found here too.
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            if (b.text().startsWith(text))
                return b;
        // A non-fatal failure, as a function that returns a value cannot use ASSERT. The caller
        // goes on with an invalid block.
        ADD_FAILURE() << "no block starts with " << qPrintable(text);
        return {};
    }

    // The format of the first character of the first occurrence of piece.
    QTextCharFormat formatOf(const QString& piece) const {
        // Case matters: without the flag, "A" would match the a in "Plain" before it reached the
        // table.
        const QTextCursor found = document->find(piece, 0, QTextDocument::FindCaseSensitively);
        EXPECT_FALSE(found.isNull()) << "no " << qPrintable(piece);
        QTextCursor at(document.get());
        // A cursor's charFormat is that of the character before it, so the cursor goes one past
        // the start of the match.
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    }

    static QColor light(const PaletteColour& colour) { return colour.resolve(Appearance::light); }

    // Members are destroyed in reverse order, so the document goes before the folder and its files
    // are removed.
    QTemporaryDir folder;
    std::unique_ptr<QTextDocument> document;
};

TEST_F(NoteRendererTest, HeadingsHaveNoSpaceAboveOnlyAsTheFirstBlock) {
    const QTextBlock first = block("Title");
    EXPECT_EQ(first.blockNumber(), 0);
    EXPECT_EQ(first.blockFormat().topMargin(), 0);
    EXPECT_EQ(first.blockFormat().bottomMargin(), 4);
    // "Second" shows the other side of the rule: a heading further down keeps its space above.
    EXPECT_EQ(block("Second").blockFormat().topMargin(), 14);
    EXPECT_EQ(block("Second").blockFormat().lineHeight(), 1);

    const QTextCharFormat title = formatOf("Title");
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(sizeOf(title), 24);
    EXPECT_DOUBLE_EQ(sizeOf(formatOf("Second")), 21);
    EXPECT_EQ(title.foreground().color(), light(Palette::text));
}

TEST_F(NoteRendererTest, ParagraphsUseTheBodyStyle) {
    const QTextBlock paragraph = block("Plain");
    // With this type the line height is an amount added between lines, here 3 pixels, and not the
    // height of a line.
    EXPECT_EQ(paragraph.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    EXPECT_EQ(paragraph.blockFormat().lineHeight(), 3);
    const QTextCharFormat plain = formatOf("Plain");
    EXPECT_EQ(plain.fontWeight(), QFont::Normal);
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_DOUBLE_EQ(sizeOf(plain), 15);
    EXPECT_EQ(plain.fontFamilies().toStringList().value(0), appFont(FontWeight::regular, false, 15).family());
    EXPECT_EQ(plain.foreground().color(), light(Palette::text));
}

TEST_F(NoteRendererTest, InlineStylesNest) {
    EXPECT_TRUE(block("Plain").text().startsWith("Plain bold and italic text, gone, mark and code here."));
    // Only the first character of a piece is looked at; the rest serves to find the right place.
    EXPECT_EQ(formatOf("bold ").fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatOf("bold ").fontItalic());
    EXPECT_EQ(formatOf("and italic").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf("and italic").fontItalic());
    // The character read is the space right after the closing underscore, so this shows where the
    // italics end.
    EXPECT_FALSE(formatOf(" text,").fontItalic());

    const QTextCharFormat gone = formatOf("gone");
    EXPECT_TRUE(gone.fontStrikeOut());
    EXPECT_EQ(gone.foreground().color(), light(Palette::secondaryText));
    EXPECT_EQ(formatOf("mark").background().color(), light(Palette::highlightFill));

    const QTextCharFormat code = formatOf("code");
    EXPECT_TRUE(code.fontFixedPitch());
    EXPECT_DOUBLE_EQ(sizeOf(code), 13.5);
    EXPECT_EQ(code.background().color(), light(Palette::fill));
}

TEST_F(NoteRendererTest, LinksAddressesWikiLinksAndTags) {
    const QTextBlock links = block("site");
    // Labels, names and addresses stay while their markup goes. The closing bracket after the bare
    // address is not part of it, and the character reference is left as typed.
    EXPECT_EQ(links.text(), "site Other note https://example.com/x) #idea #a/b-c #123 a#b &#39; 2*3*4 "
                            "snake_case_name it it2");
    const QTextCharFormat site = formatOf("site");
    EXPECT_EQ(site.foreground().color(), light(Palette::accent));
    EXPECT_TRUE(site.isAnchor());
    EXPECT_EQ(site.anchorHref(), "https://example.com");

    // A wiki link looks like a link but has no address to open.
    const QTextCharFormat wiki = formatOf("Other note");
    EXPECT_EQ(wiki.foreground().color(), light(Palette::accent));
    EXPECT_FALSE(wiki.isAnchor());

    EXPECT_EQ(formatOf("https://example.com/x").anchorHref(), "https://example.com/x");
    // Reads the bracket just after the address, which must lie outside the link.
    EXPECT_FALSE(formatOf(") #idea").isAnchor());

    for (const char* tag : {"#idea", "#a/b-c"})
        EXPECT_EQ(formatOf(tag).background().color(), light(Palette::tagFill)) << tag;
    // None of these is a tag: one has digits alone, one follows a letter, and one is part of a
    // character reference.
    for (const char* notTag : {"#123", "#b", "#39"})
        EXPECT_EQ(formatOf(notTag).background().style(), Qt::NoBrush) << notTag;
    // The character read stands between two markers, the 3 in 2*3*4 and the c in snake_case_name,
    // so it would be italic if markers inside a word counted.
    for (const char* notItalic : {"3*4", "case_name"})
        EXPECT_FALSE(formatOf(notItalic).fontItalic()) << notItalic;
    // "it" alone would be found in "Title" first, so the piece takes in the word after it.
    EXPECT_TRUE(formatOf("it it2").fontItalic());
    EXPECT_TRUE(formatOf("it2").fontItalic());

    // Removing the comment leaves the space on either side of it, hence two in a row.
    EXPECT_EQ(block("text").text(), "text  more");
}

TEST_F(NoteRendererTest, ListItemsHangTheirTextAfterThePrefix) {
    const QTextBlock bullet = block("•\tbullet");
    EXPECT_EQ(bullet.blockFormat().leftMargin(), 26);
    // The indent is negative and applies to the first line alone: 26 - 22 puts the marker at 4,
    // while wrapped lines start at 26.
    EXPECT_EQ(bullet.blockFormat().leftMargin() + bullet.blockFormat().textIndent(), 4);
    const QTextBlock deep = block("•\tdeep");
    // Four spaces of indentation make two levels of 22 each, so the text starts at 70 and the
    // marker at 48.
    EXPECT_EQ(deep.blockFormat().leftMargin(), 22 * 2 + 26);
    EXPECT_EQ(deep.blockFormat().leftMargin() + deep.blockFormat().textIndent(), 22 * 2 + 4);
    EXPECT_EQ(formatOf("•").foreground().color(), light(Palette::accent));
    EXPECT_EQ(formatOf("3.\t").foreground().color(), light(Palette::accent));
    EXPECT_EQ(formatOf("bullet").foreground().color(), light(Palette::text));

    EXPECT_TRUE(block("☑\tdone link").isValid());
    EXPECT_EQ(formatOf("☑").foreground().color(), light(Palette::secondaryText));
    const QTextCharFormat doneLink = formatOf("link");
    // In a ticked item the muted colour wins over the link's accent, but the link still works.
    EXPECT_EQ(doneLink.foreground().color(), light(Palette::secondaryText));
    EXPECT_TRUE(doneLink.isAnchor());
    EXPECT_FALSE(doneLink.fontStrikeOut());
    EXPECT_EQ(formatOf("open").foreground().color(), light(Palette::text));
    EXPECT_TRUE(block("☐\topen").isValid());
}

// Where a block's lines lie once laid out 300 wide: the start of the first line, of the text after the
// item's prefix, and of the second line, each measured from the edge the block's text starts at.
struct ItemLines {
    double first = 0, text = 0, wrapped = 0;
};

ItemLines layOutItem(const QString& line, const QString& markerAndTab = QString()) {
    constexpr double width = 300;
    const auto document = renderNote(line, {}, 460);
    // Without the margin, positions count from the edge of the page itself.
    document->setDocumentMargin(0);
    document->setTextWidth(width);
    // Asking for the size makes Qt lay the document out; until then the block's layout may have no
    // lines to measure.
    document->documentLayout()->documentSize();
    const QTextBlock block = document->begin();
    const QTextLayout* layout = block.layout();
    EXPECT_GE(layout->lineCount(), 2) << qPrintable(line);
    // The expectation above does not stop the function, so this keeps lineAt(1) from being asked
    // for a line that is not there.
    if (layout->lineCount() < 2)
        return {};
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    // Mirrors positions for right-to-left text, so both directions share one set of expected
    // numbers: an x of 296 in a width of 300 becomes 4.
    const auto fromStart = [&](double x) { return rightToLeft ? width - x : x; };
    // Positions within a line are relative to the block's layout, so its own offset has to be
    // added.
    const double left = layout->position().x();
    const QRectF firstLine = layout->lineAt(0).naturalTextRect();
    // The first value is the line's visible start, which is its right end in right-to-left text.
    // The second is the cursor's place just after the marker and tab, and the third that of the
    // second line's first character.
    return {fromStart(left + (rightToLeft ? firstLine.right() : firstLine.left())),
            fromStart(left + layout->lineAt(0).cursorToX(int(markerAndTab.size()))),
            fromStart(left + layout->lineAt(1).cursorToX(layout->lineAt(1).textStart()))};
}

TEST(NoteRendererLayoutTest, WrappedItemLinesAlignWithTheTextAfterThePrefix) {
    // Long enough to wrap at the width of 300, since layOutItem needs a second line.
    const QString words = QString("word ").repeated(40);
    const QString hebrew = QStringLiteral("שלום עולם ").repeated(30);
    const struct {
        QString line;
        QString markerAndTab;
        double first, text; // -1: just past the marker
    } cases[] = {
        {"- " + words, "•\t", 4, 26},
        {"3. " + words, "3.\t", 4, 26},
        {"    - " + words, "•\t", 22 * 2 + 4, 22 * 2 + 26},
        // A number wider than the gap moves its text past it rather than to a far default stop.
        {"10. " + words, "10.\t", 4, -1},
        {"12. " + words, "12.\t", 4, -1},
        {"  1000. " + words, "1000.\t", 22 + 4, -1},
        // Right to left: the same indents, from the right edge.
        {"- " + hebrew, "•\t", 4, 26},
        {"  - " + hebrew, "•\t", 22 + 4, 22 + 26},
        {"12. " + hebrew, "12.\t", 4, -1},
        {"> " + hebrew, "", 18, 18},
        {"> " + words, "", 18, 18},
    };
    const QFontMetricsF body(appFont(FontWeight::regular, false, 15));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.left(12).toStdString());
        const ItemLines lines = layOutItem(c.line, c.markerAndTab);
        EXPECT_NEAR(lines.first, c.first, 0.5);
        if (c.text >= 0) {
            EXPECT_NEAR(lines.text, c.text, 0.5);
        } else {
            // Dropping the tab leaves the marker alone, so its end is 4 plus the width of "10."
            // for an unindented item. The text must then start more than 2 and less than 12 pixels
            // further on.
            const double markerEnd = c.first + body.horizontalAdvance(c.markerAndTab.chopped(1));
            EXPECT_GT(lines.text, markerEnd + 2);
            EXPECT_LT(lines.text, markerEnd + 12);
        }
        // Wrapped lines are compared with the measured start of the text, so this also holds where
        // a wide number has pushed the text along.
        EXPECT_NEAR(lines.wrapped, lines.text, 0.5);
    }
}

TEST_F(NoteRendererTest, QuotesBlankLinesAndSeparators) {
    const QTextBlock quote = block("quoted");
    EXPECT_EQ(quote.blockFormat().leftMargin(), 18);
    EXPECT_EQ(quote.blockFormat().textIndent(), 0);
    EXPECT_TRUE(formatOf("quoted").fontItalic());
    EXPECT_EQ(formatOf("quoted").foreground().color(), light(Palette::secondaryText));
    // Bold inside a quote adds to the quote's italics and does not replace them.
    EXPECT_EQ(formatOf("strong").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf("strong").fontItalic());

    const QTextBlock blank = quote.next();
    ASSERT_TRUE(blank.text().isEmpty());
    // A fixed height makes the blank line a gap smaller than a full line of text; it must lie
    // above 3 and at most at 13.
    EXPECT_EQ(blank.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_GT(blank.blockFormat().lineHeight(), 3);
    EXPECT_LE(blank.blockFormat().lineHeight(), 10 + 3);

    // The block after the blank one holds the rule: a one-cell table with a top border alone.
    QTextTable* rule = QTextCursor(blank.next()).currentTable();
    // currentTable gives null outside a table, and the lines below use the pointer.
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->rows() * rule->columns(), 1);
    EXPECT_EQ(rule->format().topMargin(), 8);
    const QTextTableCellFormat edge = rule->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(edge.topBorder(), 1);
    EXPECT_EQ(edge.topBorderBrush().color(), light(Palette::border));
    EXPECT_EQ(edge.bottomBorder(), 0);
    EXPECT_EQ(edge.leftBorder(), 0);
    // The cell holds an empty block, which at the usual line height would leave a tall gap under
    // the rule.
    EXPECT_EQ(rule->cellAt(0, 0).firstCursorPosition().block().blockFormat().lineHeight() <= 8, true);
}

TEST_F(NoteRendererTest, TablesGetTheWidestRowsColumnCount) {
    // The rule is a table too, so the right one is reached through the text of its first cell.
    QTextTable* table = QTextCursor(block("A")).currentTable();
    ASSERT_NE(table, nullptr);
    // Five lines of the note give four rows, as the line of dashes only separates the header. The
    // row with 1, 2 and 3 sets the number of columns.
    EXPECT_EQ(table->rows(), 4);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_TRUE(table->format().borderCollapse());
    const auto cellText = [&](int r, int c) {
        return table->cellAt(r, c).firstCursorPosition().block().text();
    };
    EXPECT_EQ(cellText(1, 2), "3");
    // The shorter rows are filled up with empty cells, the header included.
    EXPECT_EQ(cellText(0, 2), "");
    EXPECT_EQ(cellText(2, 1), "");

    EXPECT_EQ(formatOf("A").fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(sizeOf(formatOf("A")), 14);
    EXPECT_EQ(formatOf("y").fontWeight(), QFont::Normal);
    for (int r = 0; r < 4; ++r) {
        const QTextTableCellFormat cell = table->cellAt(r, 0).format().toTableCellFormat();
        // Rows are striped by index: 1 and 3 are filled, while the header at 0 and row 2 are not.
        EXPECT_EQ(cell.background().style() != Qt::NoBrush, r % 2 == 1) << "row " << r;
        EXPECT_EQ(cell.topPadding(), 4);
        EXPECT_EQ(cell.leftPadding(), 10);
        EXPECT_EQ(cell.topBorder(), 1);
        EXPECT_EQ(cell.leftBorderBrush().color(), light(Palette::border));
    }
    EXPECT_EQ(table->cellAt(1, 0).format().background().color(), light(Palette::fill));
}

// The styled runs of a rendered line, each as its styles in braces and its text: b bold, i italic, s struck,
// c the code face; colours a accent, q secondary; backgrounds f fill, h highlight, t tag; a link after ">".
QString styledRuns(const QString& line) {
    const auto document = renderNote(line, {}, 460, Appearance::light);
    // An unset brush still reports a colour, so its style is checked first; otherwise text without
    // a background could seem to have one.
    const auto colour = [](const QBrush& brush, const PaletteColour& c) {
        return brush.style() != Qt::NoBrush && brush.color() == c.resolve(Appearance::light);
    };
    QString runs;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        // A fragment is a stretch of text in one format, so neighbouring pieces styled alike come
        // out as a single run.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString styles;
            // The order here fixes the order of the letters: bold italic code would read "bic".
            // The body's text colour has no letter, so plain text is "{}".
            const std::pair<bool, char> flags[] = {
                {f.fontWeight() >= QFont::Bold, 'b'},
                {f.fontItalic(), 'i'},
                {f.fontStrikeOut(), 's'},
                {f.fontFixedPitch(), 'c'},
                {colour(f.foreground(), Palette::accent), 'a'},
                {colour(f.foreground(), Palette::secondaryText), 'q'},
                {colour(f.background(), Palette::fill), 'f'},
                {colour(f.background(), Palette::highlightFill), 'h'},
                {colour(f.background(), Palette::tagFill), 't'},
            };
            for (const auto& [set, flag] : flags)
                if (set)
                    styles += QChar(flag);
            if (f.isAnchor())
                styles += u'>' + f.anchorHref();
            // Blocks are joined without a separator, which suits the single lines passed in.
            runs += u'{' + styles + u'}' + it.fragment().text();
        }
    }
    return runs;
}

// Adds whole pieces until the size is reached, so the result may be longer than asked by less than
// one piece. An empty piece would never get there.
QString repeated(const QString& piece, qsizetype size) {
    QString line;
    while (line.size() < size)
        line += piece;
    return line;
}

// Pins the styled result of lines with every inline style, and of long lines full of openers that close
// nowhere, which stay plain text.
TEST(NoteRendererInlineTest, StylesLinesAsThePatternsSay) {
    // The last case holds the finer rules. A line separator inside the asterisks stops the bold,
    // an asterisk after a space cannot close italics, two code spans that touch merge into one
    // run, and a link target with a space in it leaves the brackets as text.
    const struct {
        QString line;
        QString runs;
    } cases[] = {
        {"Plain **bold _and italic_ text**, ~~gone~~, ==mark== and `code` here.",
         "{}Plain {b}bold {bi}and italic{b} text{}, {sq}gone{}, {h}mark{} and {cf}code{} here."},
        {"[site](https://example.com) [[Other note]] https://example.com/x) #idea #a/b-c",
         "{a>https://example.com}site{} {a}Other note{} {a>https://example.com/x}https://example.com/x{}) "
         "{t}#idea{} {t}#a/b-c"},
        {"#123 a#b &#39; 2*3*4 snake_case_name *it* _it2_ *a **b** c*",
         "{}#123 a#b &#39; 2*3*4 snake_case_name {i}it{} {i}it2{} {i}a {bi}b{i} c"},
        {"text <!-- hidden --> more <!-- open", "{}text  more <!-- open"},
        {"- [x] done [link](https://example.com)", "{q}\u2611\tdone {q>https://example.com}link"},
        {"> quoted **strong** ![](report.pdf)", "{iq}quoted {biq}strong{iq} {iqf} report.pdf "},
        {"**a\u2028b** *x *y* `a``b` [a](b c) [a](b)", "{}**a\u2028b** {i}x *y{} {cf}ab{} [a](b c) {a>b}a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styledRuns(c.line), c.runs) << qPrintable(c.line);
    // Every asterisk here follows a space, so none can close and the line returns as one plain
    // run. The longest has 25,600 openers in 204,800 characters, so a search to the end of the
    // line from each of them would show as a very slow test.
    for (const QString& line :
         {repeated("int *p, ", 20 * 1024), repeated("int *p, ", 200 * 1024), repeated(" *a", 30 * 1024)})
        EXPECT_EQ(styledRuns(line), "{}" + line) << qPrintable(line.first(12));
}

TEST_F(NoteRendererTest, CodeBlocksAreVerbatimInABox) {
    const QTextBlock code = block("**not bold**");
    // Neither the asterisks nor the comment is treated as markup here, though the same comment
    // syntax is removed from an ordinary line.
    EXPECT_EQ(code.text(), "**not bold** <!-- stays -->");
    QTextFrame* box = QTextCursor(code).currentFrame();
    // Text outside any box reports the root frame, so this proves that the code has a frame of its
    // own.
    ASSERT_NE(box, document->rootFrame());
    const QTextFrameFormat format = box->frameFormat();
    EXPECT_EQ(format.background().color(), light(Palette::fill));
    EXPECT_EQ(format.border(), 1);
    EXPECT_EQ(format.borderBrush().color(), light(Palette::codeBorder));
    EXPECT_EQ(format.padding(), 10);
    EXPECT_EQ(format.topMargin(), 6);
    EXPECT_EQ(format.bottomMargin(), 6);
    const QTextCharFormat text = formatOf("**not");
    EXPECT_TRUE(text.fontFixedPitch());
    EXPECT_EQ(text.fontWeight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(sizeOf(text), 13.5);
}

TEST_F(NoteRendererTest, ImagesFromSavedCopiesAndPlaceholdersOtherwise) {
    std::vector<QTextImageFormat> images;
    // The rendered document ends with an empty block, so the images lie in the one before it.
    const QTextBlock line = document->lastBlock().previous();
    for (auto it = line.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            images.push_back(it.fragment().charFormat().toImageFormat());
    ASSERT_EQ(images.size(), 3u);
    // The large image is halved in both directions, 920 by 600 to 460 by 300; the smaller ones
    // keep their size and are not stretched.
    EXPECT_EQ(QSizeF(images[0].width(), images[0].height()), QSizeF(460, 300));
    EXPECT_EQ(QSizeF(images[1].width(), images[1].height()), QSizeF(200, 100));
    EXPECT_EQ(QSizeF(images[2].width(), images[2].height()), QSizeF(50, 40));
    // The format holds only a name. The picture must be stored in the document under that name, or
    // nothing would be drawn.
    for (const QTextImageFormat& image : images)
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());

    // The first is saved but is not an image, the second has no saved copy. Each shows its name
    // with a space on either side, inside the filled background.
    for (const char* placeholder : {" report.pdf ", " unsaved.png "}) {
        const QTextCharFormat format = formatOf(placeholder);
        EXPECT_EQ(format.background().color(), light(Palette::fill)) << placeholder;
        EXPECT_EQ(format.foreground().color(), light(Palette::secondaryText)) << placeholder;
    }
}

TEST(NoteRendererMarksTest, MarkedTextKeepsItsBlocksAndIsColouredAfterRendering) {
    const QString before = "# Plans\n- milk\n- [ ] eggs\nsee https://example.com/old";
    const QString after = "# Plans now\n- milk\n- [x] eggs\nsee https://example.com/new";
    // The newer text is the first argument of markChanges, the earlier one the second.
    const auto document = renderNote(markChanges(after, before), {}, 460, Appearance::light);
    // The rendered text still holds the mark characters. This step takes them out and leaves
    // formats in their place, so the plain text is compared only afterwards.
    applyChangeMarks(*document, Appearance::light);
    // A changed address shows in both forms, old before new, while the ticked box shows only its
    // new state. The last line break comes from the empty block at the end.
    EXPECT_EQ(document->toPlainText(), "Plans now\n•\tmilk\n☑\teggs\nsee https://example.com/old "
                                       "https://example.com/new\n");
    QTextCursor cursor(document.get());
    cursor.setPosition(document->find("now").selectionStart() + 1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold); // still a heading
    // Changed text carries this property, so it can be told apart without relying on colours.
    EXPECT_TRUE(cursor.charFormat().boolProperty(changedAttributeKey));

    const QTextCursor address = document->find("https://example.com/new");
    cursor.setPosition(address.selectionStart() + 1);
    // The link leads to the address without the marks.
    EXPECT_EQ(cursor.charFormat().anchorHref(), "https://example.com/new");
    EXPECT_TRUE(cursor.charFormat().boolProperty(changedAttributeKey));
}

TEST(NoteRendererMarksTest, ChangeMarksNeverReachALinkTarget) {
    const auto document =
        renderNote(test::withMarks("[site](https://example.com/{+new+}) https://a.org/[-x-]"), {}, 460);
    QTextCursor cursor(document.get());
    // Position 2 lies inside the word "site", whose target held the added part.
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().anchorHref(), "https://example.com/new");
    cursor.setPosition(document->find("a.org").selectionStart() + 1);
    EXPECT_EQ(cursor.charFormat().anchorHref(), "https://a.org/x");
    // The marks are still in the visible text, as applyChangeMarks has not run; only the target
    // was cleared of them. toRawText returns the characters without the replacements that
    // toPlainText makes.
    EXPECT_TRUE(document->toRawText().contains(test::withMarks("https://a.org/[-x-]")));
}

TEST(NoteRendererBlocksTest, ANoteStartingWithAFrameGetsAnEmptyBlockOfNoHeight) {
    // A QTextDocument has a block ahead of a frame at its very start. Left at normal height, it
    // would show as a blank line above the code.
    const auto document = renderNote("```\ncode\n```\n| a |", {}, 460);
    EXPECT_EQ(document->begin().text(), "");
    EXPECT_EQ(document->begin().blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_EQ(document->begin().blockFormat().lineHeight(), 0);
    // The code box and the table; a QTextTable is a frame as well.
    EXPECT_EQ(document->rootFrame()->childFrames().size(), 2);
}

TEST(NoteRendererNul, ATextHoldingNulCharactersIsShownWhole) {
    // Built from a character and joined in below, because a plain C string would end at the NUL.
    const QString nul(QChar(0));
    const struct {
        QString text;
        // Each list holds a piece from after a NUL, which would be missing if the text were cut
        // off there.
        QStringList shown;
    } cases[] = {
        {QStringLiteral("# Head") + nul + QStringLiteral("ing\nbody"),
         {QStringLiteral("ing"), QStringLiteral("body")}},
        {QStringLiteral("**bold") + nul + QStringLiteral("** and after"), {QStringLiteral("and after")}},
        {QStringLiteral("- item") + nul + QStringLiteral("\nlast") + nul,
         {QStringLiteral("item"), QStringLiteral("last")}},
    };
    for (const auto& c : cases) {
        const QString shown = renderNote(c.text, {}, 460, Appearance::light)->toPlainText();
        for (const QString& piece : c.shown)
            EXPECT_TRUE(shown.contains(piece)) << piece.toStdString() << " in " << shown.toStdString();
    }
}

} // namespace
} // namespace quillby
