#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace quillby {

// One block of a note's text.
class NoteBlock {
public:
    enum class Kind { heading, paragraph, bullet, numbered, todo, quote, code, table, separator, blank };

    // `level`: 1 to 6.
    static NoteBlock heading(int level, QString text) {
        NoteBlock block(Kind::heading);
        block.level = level;
        block.text = std::move(text);
        return block;
    }
    // `text` as written, leading white space kept.
    static NoteBlock paragraph(QString text) { return withText(Kind::paragraph, std::move(text)); }
    static NoteBlock bullet(int indent, QString text) { return item(Kind::bullet, indent, std::move(text)); }
    // `number` with its full stop, such as "12.".
    static NoteBlock numbered(int indent, QString number, QString text) {
        NoteBlock block = item(Kind::numbered, indent, std::move(text));
        block.number = std::move(number);
        return block;
    }
    static NoteBlock todo(int indent, bool done, QString text) {
        NoteBlock block = item(Kind::todo, indent, std::move(text));
        block.done = done;
        return block;
    }
    static NoteBlock quote(QString text) { return withText(Kind::quote, std::move(text)); }
    // `text`: the lines between the fences.
    static NoteBlock code(QString text) { return withText(Kind::code, std::move(text)); }
    // `rows` without alignment rows.
    static NoteBlock table(std::vector<QStringList> rows) {
        NoteBlock block(Kind::table);
        block.rows = std::move(rows);
        return block;
    }
    static NoteBlock separator() { return NoteBlock(Kind::separator); }
    static NoteBlock blank() { return NoteBlock(Kind::blank); }

    Kind kind;
    int level = 0;                 // heading
    int indent = 0;                // bullet, numbered, todo
    QString number;                // numbered
    bool done = false;             // todo
    QString text;                  // every kind but table, separator and blank
    std::vector<QStringList> rows; // table

    bool is(Kind other) const { return kind == other; }
    // Same case and equal data; the fields of other cases always hold their defaults.
    bool operator==(const NoteBlock&) const = default;

private:
    explicit NoteBlock(Kind kind) : kind(kind) {}
    static NoteBlock withText(Kind kind, QString text) {
        NoteBlock block(kind);
        block.text = std::move(text);
        return block;
    }
    static NoteBlock item(Kind kind, int indent, QString text) {
        NoteBlock block = withText(kind, std::move(text));
        block.indent = indent;
        return block;
    }
};

// The blocks of a whole note, in order; every line ends up in one.
std::vector<NoteBlock> parseBlocks(const QString& text);

std::optional<NoteBlock> parseHeading(QStringView trimmed);
std::optional<NoteBlock> parseListItem(QStringView line, QStringView trimmed);
QStringList tableCells(QStringView trimmedRow);
// A horizontal rule: three or more dashes, or three or more asterisks, and nothing else.
bool isSeparatorLine(QStringView trimmed);

} // namespace quillby
