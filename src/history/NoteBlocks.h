#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <variant>
#include <vector>

namespace quillby {

// One block of a note's text.
struct NoteBlock {
    struct heading {
        int level = 1; // 1 to 6
        QString text;
        bool operator==(const heading&) const = default;
    };
    struct paragraph {
        QString text; // as written, leading white space kept
        bool operator==(const paragraph&) const = default;
    };
    struct bullet {
        int indent = 0;
        QString text;
        bool operator==(const bullet&) const = default;
    };
    struct numbered {
        int indent = 0;
        QString number; // with its full stop, such as "12."
        QString text;
        bool operator==(const numbered&) const = default;
    };
    struct todo {
        int indent = 0;
        bool done = false;
        QString text;
        bool operator==(const todo&) const = default;
    };
    struct quote {
        QString text;
        bool operator==(const quote&) const = default;
    };
    struct code {
        QString text; // the lines between the fences
        bool operator==(const code&) const = default;
    };
    struct table {
        std::vector<QStringList> rows; // without alignment rows
        bool operator==(const table&) const = default;
    };
    struct separator {
        bool operator==(const separator&) const = default;
    };
    struct blank {
        bool operator==(const blank&) const = default;
    };

    using Case =
        std::variant<heading, paragraph, bullet, numbered, todo, quote, code, table, separator, blank>;

    template <class C>
    requires std::is_constructible_v<Case, C> NoteBlock(C c) : value(std::move(c)) {}

    Case value;
    bool operator==(const NoteBlock&) const = default;
};

// The blocks of a whole note, in order; every line ends up in one.
std::vector<NoteBlock> parseBlocks(const QString& text);

std::optional<NoteBlock> parseHeading(QStringView trimmed);
std::optional<NoteBlock> parseListItem(QStringView line, QStringView trimmed);
QStringList tableCells(QStringView trimmedRow);
// A horizontal rule: three or more dashes, or three or more asterisks, and nothing else.
bool isSeparatorLine(QStringView trimmed);

} // namespace quillby
