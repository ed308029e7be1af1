#pragma once

#include "history/IcuRegex.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace quillby {

// Change marks woven into a version's text: each one UTF-16 unit of the Unicode private use area.
inline constexpr QChar addedOpen = u'\uE000';
inline constexpr QChar addedClose = u'\uE001';
inline constexpr QChar removedOpen = u'\uE002';
inline constexpr QChar removedClose = u'\uE003';

// Beyond this many lines on either side the texts are not compared.
inline constexpr qsizetype changeLineLimit = 20000;

// The newer text with what it added and removed against before marked; text itself when the two are
// canonically equal or either has more than changeLineLimit lines.
QString markChanges(const QString& text, const QString& before);

// Which elements a shortest edit script from one sequence to another removes and inserts, by offset.
struct OffsetSets {
    std::vector<bool> removed;  // by offset in the old sequence
    std::vector<bool> inserted; // by offset in the new sequence
};

// Numbers standing for strings: two strings get the same number exactly when they are canonically equal.
// The strings are kept by view and must outlive the numbering. Numbers count from 0 in order of first sight.
class CanonicalSymbols {
public:
    int symbol(QStringView s);
    std::vector<int> symbols(std::span<const QStringView> strings);
    int count() const { return ids.isEmpty() ? int(few.size()) : int(ids.size()); }

private:
    static constexpr size_t fewLimit = 24;
    std::vector<QStringView> few; // by number, the canonical forms while there are no more than fewLimit
    QHash<QStringView, int> ids;  // then by canonical form; a hash that collides still compares the strings
    std::deque<QString> owned;    // canonical forms that differ from their original, for the keys
};

// A shortest script of removals and insertions from oldSymbols to newSymbols (non-negative numbers, equal
// numbers for equal elements), reduced to the offsets it removes and inserts. Linear memory, and about
// n·m/32 word operations at worst for the n and m elements left once the common ends are trimmed.
OffsetSets lineDifference(std::span<const int> oldSymbols, std::span<const int> newSymbols);

// The length of a longest common subsequence of the two, in one pass of the same recurrence.
qsizetype commonLength(std::span<const int> oldSymbols, std::span<const int> newSymbols);

// The output lines of one changed stretch: removed and added lines paired by position.
QStringList pairHunk(std::span<const QStringView> removed, std::span<const QStringView> added);

// One merged line with word marks, or nothing when the pair is to be shown as two whole lines.
std::optional<QString> wordDiff(QStringView oldLine, QStringView newLine);

// The line wrapped in the marks after its prefix, the line unmarked, or nothing.
std::optional<QString> markLine(QStringView line, QChar open, QChar close, bool keepUnmarked);

// s with the marks around its words, the spaces and tabs at either end left outside.
QString wrapMarked(QStringView s, QChar open, QChar close);

// Maximal runs of spaces and tabs and maximal runs of other characters, in order.
std::vector<QStringView> wordTokens(QStringView s);

// What makes a line a heading, list item, to-do, numbered item or quote (possibly nothing).
const IcuRegex& changePrefixPattern();

} // namespace quillby
