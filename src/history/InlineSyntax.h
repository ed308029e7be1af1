#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace quillby {

// The matches of the renderer's inline pattern (inlinePattern) over a text, left to right and without
// overlap, with the same groups, found without the regular-expression engine: an opener asks for the next
// closer position, which is remembered for the openers after it instead of searching the rest of the text
// again, so a line full of unclosed "*", "[" or "`" costs time linear in its length. Offsets are UTF-16 units
// of the text, which must outlive the scanner. Runs on any thread; one scanner belongs to one thread.
class InlineScanner {
public:
    explicit InlineScanner(QStringView text);

    // The next match after the previous one; false at the end.
    bool find();

    // -1 when the group took no part in the match; group 0 is the whole match.
    qsizetype start(int group = 0) const { return groups[group].first; }
    qsizetype end(int group = 0) const { return groups[group].second; }
    bool matched(int group) const { return start(group) >= 0; }
    QStringView captured(int group) const;

private:
    enum Index {
        closingBracket,
        closingParen,
        backtick,
        lineEnd,
        linkTargetEnd,
        doubleStar,
        doubleTilde,
        doubleEquals,
        starCloser,
        underscoreCloser,
        indexCount
    };

    bool matchAt(qsizetype p);
    bool image(qsizetype p);
    bool wikiLink(qsizetype p);
    bool link(qsizetype p);
    bool code(qsizetype p);
    bool doubled(qsizetype p, char16_t c, Index closers, int inner);
    bool italic(qsizetype p, char16_t c, Index closers, int inner);
    bool address(qsizetype p);
    bool hashtag(qsizetype p);

    // The first position at or after from that the index holds, or the text's length when none does.
    qsizetype next(Index index, qsizetype from);
    bool holds(Index index, qsizetype at) const;
    int32_t codePointAt(qsizetype at) const;     // -1 past the end
    int32_t codePointBefore(qsizetype at) const; // -1 at the start
    void take(qsizetype from, qsizetype to);
    void group(int group, qsizetype from, qsizetype to) { groups[group] = {from, to}; }

    QStringView text;
    qsizetype searchFrom = 0;
    std::array<std::pair<qsizetype, qsizetype>, 14> groups;
    struct Lookup {
        qsizetype from = -1;
        qsizetype found = -1; // the first position at or after from that the index holds; -1 before any
    };
    std::array<Lookup, indexCount> lookups;
};

// The text with every match of the comment pattern (commentPattern) removed, in time linear in its length.
QString withoutComments(QStringView text);

} // namespace quillby
