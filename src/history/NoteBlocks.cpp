/*
 * Splits a note's text into lines and turns them into blocks in one forward pass. Most lines
 * become one block each, while a code fence or a table takes in the lines that follow it. The
 * helpers for headings, list items, separators and cells expect text already trimmed, and those
 * that return an optional give nullopt to let the next kind be tried. A line that fits no kind is
 * a paragraph, so no text is rejected.
 */
#include "history/NoteBlocks.h"

#include "history/ChangeMarks.h"
#include "ui/UnicodeText.h"

#include <algorithm>

namespace quillby {

namespace {

bool isFence(QStringView trimmed) {
    return trimmed.startsWith(u"```");
}

// A bar alone on its line is not enough to open a table.
bool isTableStart(QStringView trimmed) {
    return trimmed.startsWith(u'|') && characterCount(trimmed, 2) >= 2;
}

// Holds for "| :-- | --: |", and also for a row with nothing but bars and blanks.
bool isAlignmentRow(QStringView trimmed) {
    return std::all_of(trimmed.begin(), trimmed.end(),
                       [](QChar c) { return c == u'|' || c == u'-' || c == u':' || c == u' '; });
}

QStringView withoutCarriageReturn(QStringView line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// The run of characters with a numeric value at the start of s, in UTF-16 units, and how many characters.
std::pair<qsizetype, qsizetype> numericRun(QStringView s) {
    qsizetype units = 0;
    while (units < s.size()) {
        // A character beyond the basic plane takes two units and is tested as one code point; a
        // lone surrogate is tested by itself.
        const bool pair = s[units].isHighSurrogate() && units + 1 < s.size() && s[units + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(s[units], s[units + 1]) : s[units].unicode();
        if (!isNumeric(c))
            break;
        units += pair ? 2 : 1;
    }
    // The caller accepts one to four characters, so counting to five is enough to tell a run that
    // is too long.
    return {units, characterCount(s.first(units), 5)};
}

// A cell's text trimmed, and trimmed again inside the change marks at either end: the marks of a marked row
// stand beside the blanks around its first and last cells, which would otherwise stay.
QString trimmedCell(QStringView piece) {
    const QStringView cell = trimmedWhiteSpace(piece);
    qsizetype start = 0;
    while (start < cell.size() && isChangeMark(cell[start]))
        ++start;
    qsizetype end = cell.size();
    // Stopping at start keeps a cell made only of marks from having them counted at both ends,
    // which would write them twice.
    while (end > start && isChangeMark(cell[end - 1]))
        --end;
    QString result = cell.first(start).toString();
    result += trimmedWhiteSpace(cell.sliced(start, end - start));
    result += cell.sliced(end);
    return result;
}

} // namespace

// The lines are views into the text, and the blocks get strings of their own. A line break at the
// end of the text leaves an empty last line, which becomes a blank block.
std::vector<NoteBlock> parseBlocks(const QString& text) {
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    std::vector<NoteBlock> blocks;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QStringView line = withoutCarriageReturn(lines[i]);
        const QStringView t = trimmedWhiteSpace(line);
        // Moving on before the kind is known means every branch makes progress; i is then the
        // first line a fence or table may take in.
        ++i;
        if (isFence(t)) {
            const qsizetype first = i;
            // Lines inside a fence are not parsed, so "# a" there stays code. A fence that is
            // never closed runs to the end of the text.
            while (i < lines.size() && !isFence(trimmedWhiteSpace(lines[i])))
                ++i;
            QStringList code;
            for (qsizetype j = first; j < i; ++j)
                code.push_back(lines[j].toString());
            if (i < lines.size())
                ++i; // the closing fence belongs to no block
            blocks.push_back(NoteBlock::code(code.join(u'\n')));
        } else if (t.isEmpty()) {
            blocks.push_back(NoteBlock::blank());
        } else if (isTableStart(t)) {
            // The opening row is added without the alignment test, so a table has at least this
            // one row.
            NoteBlock table = NoteBlock::table({tableCells(t)});
            while (i < lines.size() && trimmedWhiteSpace(lines[i]).startsWith(u'|')) {
                // A row of a text with CR LF line ends would otherwise end in a cell of its own.
                const QStringView row = trimmedWhiteSpace(withoutCarriageReturn(lines[i]));
                if (!isAlignmentRow(row))
                    table.rows.push_back(tableCells(row));
                ++i;
            }
            blocks.push_back(std::move(table));
        } else if (std::optional<NoteBlock> heading = parseHeading(t)) {
            blocks.push_back(std::move(*heading));
        } else if (isSeparatorLine(t)) {
            blocks.push_back(NoteBlock::separator());
        } else if (t.startsWith(u"> ") || t == u">") {
            // Trimming has left an empty quote as a bare ">", too short for sliced(2).
            blocks.push_back(NoteBlock::quote(t.size() > 1 ? t.sliced(2).toString() : QString()));
        } else if (std::optional<NoteBlock> item = parseListItem(line, t)) {
            blocks.push_back(std::move(*item));
        } else {
            // The untrimmed line is kept, so a paragraph holds on to its leading blanks.
            blocks.push_back(NoteBlock::paragraph(line.toString()));
        }
    }
    return blocks;
}

// "## Plan" gives level 2 and "Plan". "#tag" has no blank after the hashes and seven hashes are
// too many, so both give nullopt.
std::optional<NoteBlock> parseHeading(QStringView trimmed) {
    qsizetype level = 0;
    while (level < trimmed.size() && trimmed[level] == u'#')
        ++level;
    if (level < 1 || level > 6 || level >= trimmed.size() || trimmed[level] != u' ')
        return std::nullopt;
    return NoteBlock::heading(int(level), trimmedWhiteSpace(trimmed.sliced(level)).toString());
}

std::optional<NoteBlock> parseListItem(QStringView line, QStringView trimmed) {
    int tabs = 0;
    int spaces = 0;
    for (QChar c : line) {
        if (c == u'\t')
            ++tabs;
        else if (c == u' ')
            ++spaces;
        else
            break;
    }
    // A tab counts as one level and two spaces as another, with an odd space dropped: one tab and
    // three spaces give 1 + 3 / 2 = 2.
    const int indent = tabs + spaces / 2;

    static const struct {
        QStringView marker;
        bool done;
    } todoMarkers[] = {
        {u"- [ ] ", false}, {u"- [x] ", true}, {u"- [X] ", true}, {u"* [ ] ", false}, {u"* [x] ", true}};
    // To-dos come before bullets because "- [ ] milk" also starts with "- " and would become a
    // bullet reading "[ ] milk".
    for (const auto& [marker, done] : todoMarkers)
        if (trimmed.startsWith(marker))
            return NoteBlock::todo(indent, done, trimmed.sliced(marker.size()).toString());

    if (trimmed.startsWith(u"- ") || trimmed.startsWith(u"* ") || trimmed.startsWith(u"+ "))
        return NoteBlock::bullet(indent, trimmed.sliced(2).toString());

    // "12. Pay" gives the label "12." and the text "Pay". The limit counts characters while the
    // slices need units, as the two can differ. "12345. x" is no list item.
    const auto [units, characters] = numericRun(trimmed);
    if (characters >= 1 && characters <= 4 && trimmed.sliced(units).startsWith(u". "))
        return NoteBlock::numbered(indent, trimmed.first(units).toString() + u'.',
                                   trimmed.sliced(units + 2).toString());
    return std::nullopt;
}

bool isSeparatorLine(QStringView trimmed) {
    // The count also guards trimmed[0] against an empty line.
    if (characterCount(trimmed, 3) < 3)
        return false;
    const QChar first = trimmed[0];
    return (first == u'-' || first == u'*') &&
           std::all_of(trimmed.begin(), trimmed.end(), [first](QChar c) { return c == first; });
}

QStringList tableCells(QStringView trimmedRow) {
    QStringList cells;
    for (QStringView piece : trimmedRow.split(u'|'))
        cells.push_back(trimmedCell(piece));
    // The bars at a row's ends leave an empty piece outside them. At most one is dropped at each
    // end, so "| a | | b |" gives "a", "" and "b", and empty cells inside keep their column.
    if (!cells.isEmpty() && cells.front().isEmpty())
        cells.pop_front();
    if (!cells.isEmpty() && cells.back().isEmpty())
        cells.pop_back();
    return cells;
}

} // namespace quillby
