#include "history/ChangeMarks.h"

#include "history/NoteChanges.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <vector>

namespace quillby {

namespace {

struct Mark {
    int position;
    QChar mark;
};

std::vector<Mark> findMarks(const QTextDocument& document) {
    // The raw text holds one unit for every document position, separators and frame marks included.
    const QString text = document.toRawText();
    std::vector<Mark> marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= changeMarkCharacters.front() && c <= changeMarkCharacters.back())
            marks.push_back({int(i), text[i]});
    }
    return marks;
}

// One block at a time: a cursor selection across table cells would select, and format, the whole cells.
void format(QTextDocument& document, int from, int to, const QTextCharFormat& added) {
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        if (start >= end)
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(added);
    }
}

} // namespace

void applyChangeMarks(QTextDocument& document, Appearance appearance) {
    const std::vector<Mark> marks = findMarks(document);
    if (marks.empty())
        return;

    QTextCharFormat added;
    added.setProperty(changedAttributeKey, true);
    added.setBackground(Palette::addedFill.resolve(appearance));
    QTextCharFormat removed;
    removed.setProperty(changedAttributeKey, true);
    removed.setBackground(Palette::removedFill.resolve(appearance));
    removed.setForeground(Palette::warning.resolve(appearance));
    removed.setFontStrikeOut(true); // Qt strikes through in the text colour, which is the warning colour

    QTextCursor edit(&document);
    edit.beginEditBlock();
    std::optional<Mark> pending;
    for (const Mark& mark : marks) {
        if (mark.mark == addedOpen || mark.mark == removedOpen) {
            pending = mark; // marks do not nest: a later opening replaces an earlier one
            continue;
        }
        const QChar partner = mark.mark == addedClose ? addedOpen : removedOpen;
        if (pending && pending->mark == partner && mark.position - pending->position > 1)
            format(document, pending->position + 1, mark.position, mark.mark == addedClose ? added : removed);
        pending.reset();
    }
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        edit.setPosition(it->position);
        edit.deleteChar();
    }
    edit.endEditBlock();
}

} // namespace quillby
