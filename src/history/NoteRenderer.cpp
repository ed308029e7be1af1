/*
 * Turns a note's text into a QTextDocument. The text is parsed into blocks, and BlockRenderer
 * writes them one after another at a single cursor, handing the text inside them to
 * InlineRenderer, which calls itself again for styles within styles. Between blocks the renderer
 * remembers what it wrote last and the format of a line feed still to be written, so text blocks
 * have to go through beginBlock and finishBlock, and frames through beginFrame and endFrame. The
 * free function renderInline applies the same inline styles at a caller's own cursor.
 */
#include "history/NoteRenderer.h"

#include "history/ChangeMarks.h"
#include "history/InlineSyntax.h"
#include "history/NoteBlocks.h"
#include "history/NoteChanges.h"
#include "ui/AppFont.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>

namespace quillby {

namespace {

constexpr double bodySize = 15;
constexpr double headingSizes[] = {24, 21, 19, 17, 16, 15};
constexpr double listIndentStep = 22;
// Room after an item's marker when the marker is too wide for the usual gap, as "10." is.
constexpr double markerRoom = 6;

// Only the face: a format's strike-out and other font-borne attributes stay as they are.
void setFace(QTextCharFormat& format, const QFont& font) {
    // A font may name one family without filling the list; that name is then used, so the format
    // is not left without a family.
    format.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
    format.setFontStyleHint(font.styleHint());
    // pointSizeF() is -1 for a font sized in pixels, so a font passed here needs a size in points.
    format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(font.weight());
    format.setFontItalic(font.italic());
    format.setFontFixedPitch(font.fixedPitch());
}

QTextCharFormat textFormat(const QFont& font, const QColor& colour) {
    QTextCharFormat format;
    setFace(format, font);
    format.setForeground(colour);
    return format;
}

QFont bolded(QFont font) {
    font.setWeight(QFont::Bold);
    return font;
}

QFont italicised(QFont font) {
    font.setItalic(true);
    return font;
}

QTextBlockFormat lineSpacing(double spacing) {
    QTextBlockFormat format;
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

// A line no taller than the limit, plus the spacing below it.
QTextBlockFormat limitedLine(const QFont& font, double maximumHeight, double spacing) {
    QTextBlockFormat format;
    // For a limit of 10 and a spacing of 3, a font 9 high gives a line of 12, and one 14 high is
    // held to 13.
    format.setLineHeight(std::min(QFontMetricsF(font).height(), maximumHeight) + spacing,
                         QTextBlockFormat::FixedHeight);
    return format;
}

QFont monospacedFont(double size) {
    if (std::optional<QFont> menlo = fontNamed(QStringLiteral("Menlo-Regular"), size))
        return *menlo;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font may come with a weight, slant or hint of its own; these are set
    // outright so that code looks the same whichever font is found.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    setLogicalSize(font, size);
    return font;
}

// Whether a block reads right to left: its first strongly directed character, as the layout decides it
// once the change marks are gone.
bool readsRightToLeft(QStringView text) {
    for (QChar c : text) {
        if (isChangeMark(c))
            continue;
        // Digits, spaces, punctuation and list markers have no strong direction and are passed
        // over: "10.", a tab and then a Hebrew word reads right to left.
        switch (c.direction()) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    // Text without any strongly directed character, the empty text included, counts as left to
    // right.
    return false;
}

QString withoutChangeMarks(QStringView s) {
    QString result;
    result.reserve(s.size());
    for (QChar c : s)
        if (std::find(changeMarkCharacters.begin(), changeMarkCharacters.end(), c.unicode()) ==
            changeMarkCharacters.end())
            result += c;
    return result;
}

bool parsesAsAddress(const QString& target) {
    // Strict mode rejects an address with characters that are not allowed in one, where the
    // tolerant default would try to repair it.
    return !target.isEmpty() && QUrl(target, QUrl::StrictMode).isValid();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded, or nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> removingPercentEncoding(QStringView s) {
    // Decoding works on bytes because one character can take several escapes: "%C3%A9" becomes two
    // bytes, which only together make "é".
    const QByteArray utf8 = s.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        // An escape cut off by the end of the text yields -1 here and is refused like one with a
        // wrong digit, so "%4" at the end fails the whole text.
        const int high = i + 1 < utf8.size() ? hexValue(utf8[i + 1]) : -1;
        const int low = i + 2 < utf8.size() ? hexValue(utf8[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%20" gives 2 * 16 + 0 = 32, a space. The two digits are then skipped, and the loop's
        // own step passes the percent sign.
        bytes += char(high * 16 + low);
        i += 2;
    }
    // Stateless makes the decoder take these bytes as the complete input, so a character broken
    // off at the end is an error and is not held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result is turned into a QString, so hasError() means
    // something only after this line.
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString lastPathComponent(const QString& path) {
    QStringView p(path);
    // Trailing slashes go first, so "a/b/" gives "b" and not an empty name. At least one character
    // stays, and a lone "/" is returned as it is.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return (slash < 0 || p.size() == 1 ? p : p.sliced(slash + 1)).toString();
}

// Inline styles, images and placeholders; shared by every block and cell of one rendering.
class InlineRenderer {
public:
    InlineRenderer(const AttachmentMap& files, double widestImage, Appearance appearance)
        : files(files), widestImage(widestImage), appearance(appearance), codeFace(monospacedFont(13.5)) {}

    // Colours are resolved for the appearance passed in and stored in the formats as plain values,
    // so a finished document does not follow a later change of appearance; it has to be rendered
    // again.
    QColor colour(const PaletteColour& c) const { return c.resolve(appearance); }

    QFont codeFont(double size) const {
        QFont font = codeFace;
        setLogicalSize(font, size);
        return font;
    }

    // Writes the plain text between matches in the base format and leaves each match to
    // renderMatch, which may come back here with the text inside the match. The cursor moves along
    // with the insertions, so nested calls simply continue where the outer one stopped.
    void render(QTextCursor& cursor, QStringView text, const QFont& font, const QColor& textColour,
                const QTextCharFormat& extra) const {
        // The scanner works on this string, so it has to stay alive and unchanged until the loop
        // is done.
        const QString visible = withoutComments(text);
        QTextCharFormat base = textFormat(font, textColour);
        // Merged last, so an enclosing strike-out or highlight is added to the font and colour and
        // wins where both set the same property.
        base.merge(extra);
        InlineScanner match(visible);
        qsizetype done = 0;
        while (match.find()) {
            if (match.start() > done)
                cursor.insertText(visible.sliced(done, match.start() - done), base);
            renderMatch(cursor, match, font, textColour, extra, base);
            done = match.end();
        }
        // The text after the last match, or all of it when nothing matched.
        if (done < visible.size())
            cursor.insertText(visible.sliced(done), base);
    }

private:
    // Each alternative of the pattern has groups of its own, so one branch at most runs for a
    // match. Images, links, code and tags are written directly; bold, struck, highlighted and
    // italic text is scanned again for styles inside it. For "**a ~~b~~**" group 7 renders "a
    // ~~b~~" in bold, and within that call group 8 renders "b" struck out and still bold.
    void renderMatch(QTextCursor& cursor, const InlineScanner& match, const QFont& font,
                     const QColor& textColour, const QTextCharFormat& extra,
                     const QTextCharFormat& base) const {
        // The first format is for text written right here; the second holds only what is passed
        // down to a nested render, where font and colour travel as separate arguments.
        QTextCharFormat format = base;
        QTextCharFormat nested = extra;
        if (match.matched(2)) {
            renderImage(cursor, match.captured(2), base);
        } else if (match.matched(3)) {
            // Coloured like a link but given no anchor, so it has no address to open.
            format.setForeground(colour(Palette::accent));
            cursor.insertText(match.captured(3).toString(), format);
        } else if (match.matched(4)) {
            insertLink(cursor, match.captured(4), match.captured(5), format);
        } else if (match.matched(6)) {
            // Code follows the size of the text around it: 15 gives 13.5, and a heading of 24
            // gives 21.6. The captured text is inserted unscanned, so stars or brackets in it stay
            // literal.
            QFont code = codeFont(0.9 * logicalSize(font));
            setFace(format, code);
            format.setBackground(colour(Palette::fill));
            cursor.insertText(match.captured(6).toString(), format);
        } else if (match.matched(7)) {
            render(cursor, match.captured(7), bolded(font), textColour, extra);
        } else if (match.matched(8)) {
            nested.setFontStrikeOut(true);
            render(cursor, match.captured(8), font, colour(Palette::secondaryText), nested);
        } else if (match.matched(9)) {
            nested.setBackground(colour(Palette::highlightFill));
            render(cursor, match.captured(9), font, textColour, nested);
        } else if (match.matched(10) || match.matched(11)) {
            render(cursor, match.captured(match.matched(10) ? 10 : 11), italicised(font), textColour, extra);
        } else if (match.matched(12)) {
            // A bare address is both the text shown and the target.
            insertLink(cursor, match.captured(12), match.captured(12), format);
        } else if (match.matched(13)) {
            format.setBackground(colour(Palette::tagFill));
            cursor.insertText(match.captured(13).toString(), format);
        }
    }

    void insertLink(QTextCursor& cursor, QStringView shown, QStringView target,
                    QTextCharFormat format) const {
        format.setForeground(colour(Palette::accent));
        // Change marks are shown, but never become part of the address.
        const QString address = withoutChangeMarks(target);
        // An address that does not parse still shows in the accent colour, but without an anchor.
        if (parsesAsAddress(address)) {
            format.setAnchor(true);
            format.setAnchorHref(address);
        }
        cursor.insertText(shown.toString(), format);
    }

    void renderImage(QTextCursor& cursor, QStringView source, const QTextCharFormat& attributes) const {
        // A name that is not properly escaped is taken literally: "100%.png" has no hex digits
        // after the percent sign, so it is looked up as written.
        const QString name = removingPercentEncoding(source).value_or(source.toString());
        QString file = files.value(name);
        // The full name is tried first and then its last part, so "folder/cat.png" finds an
        // attachment listed as "cat.png".
        if (file.isEmpty())
            file = files.value(lastPathComponent(name));
        if (!file.isEmpty() && imageExtensions().contains(QFileInfo(file).suffix().toLower())) {
            const QImage image(file);
            if (!image.isNull() && image.width() > 0) {
                // Images are only ever shrunk. With a limit of 600, an image of 1200 by 800 gets
                // the scale 0.5 and is shown at 600 by 400, while one 300 wide keeps its size. The
                // check on the width above keeps the division valid.
                const double scale = std::min(widestImage / image.width(), 1.0);
                const QUrl resource = QUrl::fromLocalFile(file);
                // Stored under the URL that the format names below, so the layout finds this
                // decoded image and need not load the file itself.
                cursor.document()->addResource(QTextDocument::ImageResource, resource, image);
                QTextImageFormat format;
                format.setName(resource.toString());
                format.setWidth(scale * image.width());
                format.setHeight(scale * image.height());
                cursor.insertImage(format);
                return;
            }
        }
        // Reached when no file is known, when its extension is not listed, or when the image
        // cannot be read. The surrounding attributes are copied first, so a strike-out or
        // link-free styling around the image carries over to its name.
        QTextCharFormat placeholder = attributes;
        placeholder.setBackground(colour(Palette::fill));
        placeholder.setForeground(colour(Palette::secondaryText));
        cursor.insertText(u' ' + lastPathComponent(name) + u' ', placeholder);
    }

    // Held by reference, so the map has to outlive the renderer. Both users below create the
    // renderer inside a call that receives the map.
    const AttachmentMap& files;
    const double widestImage;
    const Appearance appearance;
    const QFont codeFace;
};

// Lays the blocks into the document one after another. A Qt block ends where the next begins, so a text
// block's line feed is written when the next block starts; a frame (code box, table, rule) ends the block
// before it itself.
class BlockRenderer {
public:
    BlockRenderer(QTextDocument& document, const InlineRenderer& inlines)
        : cursor(&document), inlines(inlines), body(appFont(FontWeight::regular, false, bodySize)) {
        document.setDefaultFont(body);
    }

    void render(const std::vector<NoteBlock>& blocks) {
        // One edit: Qt rescans every frame of the document at the end of each edit, and lays out the
        // block at the cursor after each insertion outside one.
        cursor.beginEditBlock();
        // The flag for the first block matters only to headings, which drop their top margin at
        // the start of the document.
        for (size_t i = 0; i < blocks.size(); ++i)
            renderBlock(blocks[i], i == 0);
        // No further block will write the line feed of a final text block, so it is written here.
        // After a frame there is nothing pending, since Qt keeps a block behind it anyway.
        if (last == Last::text)
            cursor.insertBlock(QTextBlockFormat(), lineFeed);
        cursor.endEditBlock();
    }

private:
    // Says where the cursor stands: in the untouched first block, at the end of a text block whose
    // line feed is pending, or in the empty block after a frame. beginBlock and beginFrame choose
    // by it.
    enum class Last { nothing, text, frame };

    QColor colour(const PaletteColour& c) const { return inlines.colour(c); }

    void renderBlock(const NoteBlock& block, bool first) {
        using Kind = NoteBlock::Kind;
        switch (block.kind) {
        case Kind::heading:
            return renderHeading(block, first);
        case Kind::paragraph:
            return renderParagraph(block, first);
        case Kind::bullet:
            return renderBullet(block, first);
        case Kind::numbered:
            return renderNumbered(block, first);
        case Kind::todo:
            return renderTodo(block, first);
        case Kind::quote:
            return renderQuote(block, first);
        case Kind::code:
            return renderCode(block, first);
        case Kind::table:
            return renderTable(block, first);
        case Kind::separator:
            return renderSeparator(block, first);
        case Kind::blank:
            return renderBlank(block, first);
        }
    }

    void renderHeading(const NoteBlock& heading, bool first) {
        QTextBlockFormat style = lineSpacing(1);
        style.setTopMargin(first ? 0 : 14);
        style.setBottomMargin(4);
        beginBlock(style);
        // Levels outside 1 to 6 are pulled into range, which keeps the index between 0 and 5:
        // level 2 reads 21, and level 9 reads the last size.
        const double size = headingSizes[std::clamp(heading.level, 1, 6) - 1];
        renderInline(heading.text, appFont(FontWeight::bold, false, size), colour(Palette::text));
        finishBlock();
    }

    void renderParagraph(const NoteBlock& paragraph, bool) {
        beginBlock(lineSpacing(3));
        renderInline(paragraph.text, body, colour(Palette::text));
        finishBlock();
    }

    void renderBullet(const NoteBlock& item, bool) {
        renderItem(item.indent, QStringLiteral("•"), colour(Palette::accent), item.text, false);
    }

    void renderNumbered(const NoteBlock& item, bool) {
        renderItem(item.indent, item.number, colour(Palette::accent), item.text, false);
    }

    void renderTodo(const NoteBlock& item, bool) {
        renderItem(item.indent, item.done ? QStringLiteral("☑") : QStringLiteral("☐"),
                   colour(Palette::secondaryText), item.text, item.done);
    }

    void renderQuote(const NoteBlock& quote, bool) {
        QTextBlockFormat style = lineSpacing(3);
        style.setLeftMargin(18);
        beginBlock(style);
        renderInline(quote.text, italicised(body), colour(Palette::secondaryText));
        // Has to follow the text, because the direction is read from what the block contains.
        mirrorIfRightToLeft();
        finishBlock();
    }

    void renderCode(const NoteBlock& code, bool) {
        beginFrame();
        QTextFrameFormat box;
        box.setBackground(colour(Palette::fill));
        box.setPadding(10);
        box.setBorder(1);
        box.setBorderBrush(colour(Palette::codeBorder));
        box.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        box.setTopMargin(6);
        box.setBottomMargin(6);
        cursor.insertFrame(box);
        const QTextCharFormat format = textFormat(inlines.codeFont(13.5), colour(Palette::text));
        // An empty line has no characters to take a font from, only its block's format. The first
        // line's block gets the code format here, and later ones get it from insertBlock.
        cursor.setBlockCharFormat(format);
        const QList<QStringView> lines = QStringView(code.text).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The new frame already holds one block, which takes the first line; "a" and "b" on
            // two lines need a single insertBlock.
            if (i > 0)
                cursor.insertBlock(QTextBlockFormat(), format);
            // Qt would read the carriage return of a CR LF line end as a second line break.
            const QStringView line = lines[i].endsWith(u'\r') ? lines[i].chopped(1) : lines[i];
            cursor.insertText(line.toString(), format);
        }
        endFrame();
    }

    void renderTable(const NoteBlock& table, bool) {
        qsizetype columns = 0;
        // The longest row sets the number of columns, so rows of two and three cells make a table
        // of three.
        for (const QStringList& row : table.rows)
            columns = std::max(columns, row.size());
        // Covers a table without rows as well as one with only empty rows. Leaving before
        // beginFrame keeps the state as it was, so the next block follows as if the table were not
        // there.
        if (columns == 0)
            return;
        beginFrame();
        QTextTableFormat format;
        // Neighbouring cells share one border line instead of drawing two side by side; the table
        // has no border of its own.
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        QTextTable* grid = cursor.insertTable(int(table.rows.size()), int(columns), format);
        const QFont regular = appFont(FontWeight::regular, false, 14);
        const QFont bold = appFont(FontWeight::bold, false, 14);
        for (int r = 0; r < int(table.rows.size()); ++r) {
            for (int c = 0; c < int(columns); ++c) {
                QTextTableCell cell = grid->cellAt(r, c);
                QTextTableCellFormat cellFormat;
                cellFormat.setBorder(1);
                cellFormat.setBorderBrush(colour(Palette::border));
                cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cellFormat.setTopPadding(4);
                cellFormat.setBottomPadding(4);
                cellFormat.setLeftPadding(10);
                cellFormat.setRightPadding(10);
                // Rows 1, 3, 5 and so on are shaded; the header is row 0 and stays plain.
                if (r % 2 == 1)
                    cellFormat.setBackground(colour(Palette::fill));
                // The cell's format is also its first block's character format: the cell's line feed.
                setFace(cellFormat, regular);
                cellFormat.setForeground(colour(Palette::text));
                cell.setFormat(cellFormat);
                QTextCursor inCell = cell.firstCursorPosition();
                const QStringList& row = table.rows[r];
                // A row shorter than the widest is filled up with empty cells. Row 0 is the header
                // and is set in bold.
                inlines.render(inCell, c < row.size() ? row[c] : QString(), r == 0 ? bold : regular,
                               colour(Palette::text), QTextCharFormat());
            }
        }
        endFrame();
    }

    // A rule: the top border of a one-cell table, the only Qt box with a border on one edge alone.
    void renderSeparator(const NoteBlock&, bool) {
        beginFrame();
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setTopMargin(8);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* rule = cursor.insertTable(1, 1, format);
        QTextTableCell cell = rule->cellAt(0, 0);
        QTextTableCellFormat edge;
        edge.setTopBorder(1);
        edge.setTopBorderBrush(colour(Palette::border));
        edge.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        edge.setBottomBorder(0);
        edge.setLeftBorder(0);
        edge.setRightBorder(0);
        edge.setPadding(0);
        // The cell holds an empty block that would otherwise take a full line's height; the small
        // font and the limit of 8 keep it low.
        const QFont small = appFont(FontWeight::regular, false, 6);
        setFace(edge, small);
        cell.setFormat(edge);
        cell.firstCursorPosition().setBlockFormat(limitedLine(small, 8, 0));
        endFrame();
    }

    void renderBlank(const NoteBlock&, bool) {
        const QFont small = appFont(FontWeight::regular, false, 8);
        beginBlock(limitedLine(small, 10, 3));
        // The block has no text, so the small font goes to the line feed that ends it; the version
        // without an argument would use the body font.
        finishBlock(textFormat(small, colour(Palette::text)));
    }

    void renderItem(int indent, const QString& marker, const QColor& markerColour, const QString& text,
                    bool done) {
        // At indent 0 the marker starts at 4 and the text at 26; at indent 1 they start at 26 and
        // 48, so a nested marker stands below its parent's text.
        const double firstLine = listIndentStep * indent + 4;
        double head = listIndentStep * indent + 26;
        // Wrapped lines align with the text after the marker, so a marker as wide as the gap moves both on.
        const double markerEnd = firstLine + QFontMetricsF(body).horizontalAdvance(marker);
        // A marker 24 wide at indent 0 ends at 28, past 26, so the text moves to 28 + 6 = 34.
        if (markerEnd >= head)
            head = markerEnd + markerRoom;
        QTextBlockFormat style = lineSpacing(3);
        style.setLeftMargin(head);
        // Negative, which makes a hanging indent: 4 - 26 = -22 pulls the first line back from the
        // margin to the marker's place.
        style.setTextIndent(firstLine - head);
        // Qt measures tab stops from where the line starts, so this one lies at the head indent.
        style.setTabPositions({QTextOption::Tab(head - firstLine, QTextOption::LeftTab)});
        beginBlock(style);
        cursor.insertText(marker + u'\t', textFormat(body, markerColour));
        const int textStart = cursor.position();
        renderInline(text, body, colour(Palette::text));
        // Recoloured after rendering, so that links and other coloured parts of a finished item
        // turn quiet too; backgrounds and anchors survive the merge. The selection is made on a
        // copy, which leaves the main cursor at the end of the text for the next block.
        if (done) {
            QTextCursor item(cursor);
            item.setPosition(textStart, QTextCursor::KeepAnchor);
            QTextCharFormat quiet;
            quiet.setForeground(colour(Palette::secondaryText));
            item.mergeCharFormat(quiet);
        }
        mirrorIfRightToLeft();
        finishBlock();
    }

    void renderInline(const QString& text, const QFont& font, const QColor& textColour) {
        inlines.render(cursor, text, font, textColour, QTextCharFormat());
    }

    // Qt takes a block's left and right margins as they are but indents the first line at the side the
    // line starts from: a right-to-left item or quote has its indents on the right. Qt also swaps left and
    // right tab stops in such a line, so the stop after the marker is given as a right one.
    void mirrorIfRightToLeft() {
        if (!readsRightToLeft(cursor.block().text()))
            return;
        // Only the margins change sides: a left margin of 26 and a right one of 0 become 0 and 26.
        // The text indent keeps its value because it already counts from the side where the line
        // starts.
        QTextBlockFormat style = cursor.blockFormat();
        const double left = style.leftMargin();
        style.setLeftMargin(style.rightMargin());
        style.setRightMargin(left);
        style.setLayoutDirection(Qt::RightToLeft);
        QList<QTextOption::Tab> tabs = style.tabPositions();
        for (QTextOption::Tab& tab : tabs)
            if (tab.type == QTextOption::LeftTab)
                tab.type = QTextOption::RightTab;
        style.setTabPositions(tabs);
        cursor.setBlockFormat(style);
    }

    void beginBlock(const QTextBlockFormat& style) {
        // The line feed inserted here belongs to the block before, hence the remembered format,
        // while the style is that of the new block. In the other case the cursor already stands in
        // an empty block, which is reused; inserting one would leave a blank line.
        if (last == Last::text) {
            cursor.insertBlock(style, lineFeed);
        } else {
            cursor.setBlockFormat(style);
            cursor.setBlockCharFormat(textFormat(body, colour(Palette::text)));
        }
    }

    void finishBlock() { finishBlock(textFormat(body, colour(Palette::text))); }

    // Writes nothing itself. The format is used by the next beginBlock or at the end of render; if
    // a frame follows, it goes unused.
    void finishBlock(const QTextCharFormat& lineFeedFormat) {
        lineFeed = lineFeedFormat;
        last = Last::text;
    }

    // Before the document's first frame and between two frames Qt keeps an empty block; it takes no room.
    void beginFrame() {
        // After text the current block has content and a style to keep, so only an empty one is
        // flattened. If text follows a frame instead, beginBlock replaces this style.
        if (last != Last::text) {
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor.setBlockFormat(none);
        }
    }

    // Not movePosition, which would lay the block out.
    void endFrame() {
        // characterCount() includes the document's closing separator, so one less is the last
        // position a cursor can take, in the block behind the frame just written.
        cursor.setPosition(cursor.document()->characterCount() - 1);
        last = Last::frame;
    }

    QTextCursor cursor;
    const InlineRenderer& inlines;
    const QFont body;
    QTextCharFormat lineFeed;
    Last last = Last::nothing;
};

} // namespace

AttachmentFiles attachmentFiles(const std::vector<SavedAttachment>& attachments) {
    AttachmentFiles result;
    // An attachment without a file is left out, so looking up its name finds nothing for it and
    // the image is shown as a placeholder.
    for (const SavedAttachment& attachment : attachments)
        if (attachment.file)
            result.files.insert(attachment.filename, *attachment.file);
    return result;
}

std::unique_ptr<QTextDocument> renderNote(const QString& text, const AttachmentMap& files, double widestImage,
                                          Appearance appearance) {
    auto document = std::make_unique<QTextDocument>();
    // The document is built in one go, so no undo steps are recorded for the many insertions.
    document->setUndoRedoEnabled(false);
    const InlineRenderer inlines(files, widestImage, appearance);
    // The block renderer lasts for this statement only, and the inline renderer it refers to is
    // declared before it. The caller owns the finished document, which keeps its images as
    // resources and no reference to the map.
    BlockRenderer(*document, inlines).render(parseBlocks(text));
    return document;
}

void renderInline(QTextCursor& cursor, const QString& text, const QFont& font, const QColor& colour,
                  const QTextCharFormat& extra, const AttachmentMap& files, double widestImage,
                  Appearance appearance) {
    InlineRenderer(files, widestImage, appearance).render(cursor, text, font, colour, extra);
}

// Group numbers have to agree with the branches of renderMatch, so a capturing group added in the
// middle shifts all the later ones. Group 1, the image's description, is not used there. The
// checks around single stars and underscores keep "2*3*4" and "snake_case_name" plain. A tag needs
// a letter somewhere after its digits and signs: "#2024" is no tag, but "#2024/trip" is.
const IcuRegex& inlinePattern() {
    static const IcuRegex pattern(uR"(!\[([^\]]*)\]\(([^)]+)\))"
                                  uR"(|\[\[([^\]]+)\]\])"
                                  uR"(|\[([^\]]+)\]\(([^)\s]+)\))"
                                  uR"(|`([^`]+)`)"
                                  uR"(|\*\*(.+?)\*\*)"
                                  uR"(|~~(.+?)~~)"
                                  uR"(|==(.+?)==)"
                                  uR"(|(?<![\w*])\*(?![\s*])(.+?)(?<![\s*])\*(?![\w*]))"
                                  uR"(|(?<![\w_])_(?![\s_])(.+?)(?<![\s_])_(?![\w_]))"
                                  uR"(|(https?://[^\s<>)\]]+))"
                                  uR"(|(?<![\w#/&])(#(?=[\p{N}_/\-]*\p{L})[\p{L}\p{N}_/\-]+))");
    return pattern;
}

const IcuRegex& commentPattern() {
    // The shortest match is taken, so in "a<!--x-->b<!--y-->c" the "b" between the two comments is
    // kept.
    static const IcuRegex pattern(u"<!--.*?-->");
    return pattern;
}

const QSet<QString>& imageExtensions() {
    // Entries are in lower case because renderImage lowers the suffix before looking it up:
    // "PHOTO.JPG" is found as "jpg".
    static const QSet<QString> extensions{"png", "jpg", "jpeg", "gif", "heic", "tiff", "tif", "webp", "bmp"};
    return extensions;
}

} // namespace quillby
