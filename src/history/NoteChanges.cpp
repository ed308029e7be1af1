#include "history/NoteChanges.h"

#include "history/NoteBlocks.h"
#include "ui/UnicodeText.h"

#include <algorithm>

namespace quillby {

namespace {

qsizetype partSize(QChar) {
    return 1;
}

qsizetype partSize(QStringView s) {
    return s.size();
}

template <class... Parts> QString concat(const Parts&... parts) {
    QString result;
    result.reserve((partSize(parts) + ...));
    (result += ... += parts);
    return result;
}

// Two sequences of strings numbered for the difference. Ends that are equal code unit for code unit are
// kept by every shortest script, so they are set aside without being numbered: the costly part of a long
// line with one word changed.
class NumberedPair {
public:
    NumberedPair(std::span<const QStringView> older, std::span<const QStringView> newer)
        : oldCount(older.size()), newCount(newer.size()) {
        const size_t shorter = std::min(oldCount, newCount);
        while (head < shorter && older[head] == newer[head])
            ++head;
        while (tail < shorter - head && older[oldCount - 1 - tail] == newer[newCount - 1 - tail])
            ++tail;
        oldMiddle = symbols.symbols(older.subspan(head, oldCount - head - tail));
        newMiddle = symbols.symbols(newer.subspan(head, newCount - head - tail));
    }

    OffsetSets difference() const {
        const OffsetSets middle = lineDifference(oldMiddle, newMiddle);
        OffsetSets result{std::vector<bool>(oldCount), std::vector<bool>(newCount)};
        std::copy(middle.removed.begin(), middle.removed.end(), result.removed.begin() + qsizetype(head));
        std::copy(middle.inserted.begin(), middle.inserted.end(), result.inserted.begin() + qsizetype(head));
        return result;
    }

    const size_t oldCount;
    const size_t newCount;
    size_t head = 0; // elements equal at the start
    size_t tail = 0; // and at the end
    CanonicalSymbols symbols;
    std::vector<int> oldMiddle;
    std::vector<int> newMiddle;
};

qsizetype lineFeeds(QStringView text) {
    // On the code units, which the compiler turns into vector instructions.
    const char16_t* const units = text.utf16();
    return std::count(units, units + text.size(), u'\n');
}

std::vector<QStringView> splitLines(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(u'\n', from);
        if (at < 0)
            break;
        lines.push_back(text.sliced(from, at - from));
        from = at + 1;
    }
    lines.push_back(text.sliced(from));
    return lines;
}

// Removed runs and inserted runs come out as one stretch; elements outside them are kept in pairs.
template <class Kept, class Stretch>
void walkDifference(const OffsetSets& difference, qsizetype oldCount, qsizetype newCount, Kept kept,
                    Stretch stretch) {
    qsizetype o = 0;
    qsizetype n = 0;
    for (;;) {
        const qsizetype oldStart = o;
        const qsizetype newStart = n;
        while (o < oldCount && difference.removed[o])
            ++o;
        while (n < newCount && difference.inserted[n])
            ++n;
        if (o > oldStart || n > newStart) {
            stretch(oldStart, o, newStart, n);
            continue;
        }
        if (n >= newCount)
            return;
        kept(o, n);
        ++o;
        ++n;
    }
}

bool isCodeFence(QStringView trimmed) {
    return trimmed.startsWith(u"```");
}

bool isTableRow(QStringView trimmed) {
    return trimmed.startsWith(u'|') && characterCount(trimmed, 2) >= 2;
}

// A table's alignment row: marked, it would no longer be recognised, and the table would lose its shape.
bool isAlignmentRow(QStringView trimmed) {
    return isTableRow(trimmed) && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
               return c == u'|' || c == u'-' || c == u':' || isWhiteSpace(c);
           });
}

QStringView withoutCarriageReturn(QStringView line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

bool isBlankCharacter(QChar c) {
    return c == u' ' || c == u'\t';
}

struct PrefixSplit {
    QStringView prefix;
    QStringView rest;
};

// Whether a line starting with c has an empty prefix, decided without the pattern: an ASCII character that
// is neither white space, a digit, nor one of the markers.
bool startsWithoutPrefix(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 && !(u >= u'\t' && u <= u'\r') && u != u' ' && !(u >= u'0' && u <= u'9') &&
           !QStringView(u"#-*+>").contains(c);
}

PrefixSplit splitPrefix(QStringView line) {
    if (line.isEmpty() || startsWithoutPrefix(line[0]))
        return {line.first(0), line};
    IcuMatcher matcher(changePrefixPattern(), line);
    const qsizetype cut = matcher.lookingAt() ? matcher.end() : 0;
    return {line.first(cut), line.sliced(cut)};
}

qsizetype wordCount(const std::vector<QStringView>& tokens) {
    return std::count_if(tokens.begin(), tokens.end(), [](QStringView t) { return !isBlankCharacter(t[0]); });
}

// Whether some script could keep at least half of the words, by two upper bounds on the kept words: the
// words of the equal ends plus, for the middles, first the words the two sides have in common counted
// with their repeats, then the longest common subsequence of their words alone. Neither can be exceeded,
// so a failed bound answers for the difference without computing it.
bool halfTheWordsCanBeKept(const NumberedPair& numbered, const std::vector<QStringView>& oldTokens,
                           const std::vector<QStringView>& newTokens) {
    const qsizetype needed = std::max(wordCount(oldTokens), wordCount(newTokens));
    qsizetype ends = 0;
    for (size_t i = 0; i < newTokens.size(); ++i)
        if ((i < numbered.head || i >= newTokens.size() - numbered.tail) &&
            !isBlankCharacter(newTokens[i][0]))
            ++ends;
    std::vector<int> oldWords, newWords;
    for (size_t i = 0; i < numbered.oldMiddle.size(); ++i)
        if (!isBlankCharacter(oldTokens[numbered.head + i][0]))
            oldWords.push_back(numbered.oldMiddle[i]);
    for (size_t i = 0; i < numbered.newMiddle.size(); ++i)
        if (!isBlankCharacter(newTokens[numbered.head + i][0]))
            newWords.push_back(numbered.newMiddle[i]);

    std::vector<int> unmatched(size_t(numbered.symbols.count()));
    for (const int word : oldWords)
        ++unmatched[word];
    qsizetype shared = 0;
    for (const int word : newWords)
        if (unmatched[word] > 0) {
            --unmatched[word];
            ++shared;
        }
    if (2 * (ends + shared) < needed)
        return false;
    return 2 * (ends + commonLength(oldWords, newWords)) >= needed;
}

// The text from the start of token first to the end of token last - 1; tokens lie side by side.
QStringView joined(const std::vector<QStringView>& tokens, qsizetype first, qsizetype last) {
    if (first == last)
        return {};
    return QStringView(tokens[first].begin(), tokens[last - 1].end());
}

} // namespace

int CanonicalSymbols::symbol(QStringView s) {
    QStringView key = s;
    if (!isCanonicalForm(s)) {
        owned.push_back(canonicalForm(s));
        key = owned.back();
    }
    // A few strings, as the words of one line, are looked up one by one: cheaper than a hash table.
    if (ids.isEmpty()) {
        for (size_t i = 0; i < few.size(); ++i)
            if (few[i] == key)
                return int(i);
        if (few.size() < fewLimit) {
            few.push_back(key);
            return int(few.size()) - 1;
        }
        for (size_t i = 0; i < few.size(); ++i)
            ids.insert(few[i], int(i));
    }
    auto found = ids.constFind(key);
    if (found == ids.constEnd())
        found = ids.insert(key, int(ids.size()));
    return *found;
}

std::vector<int> CanonicalSymbols::symbols(std::span<const QStringView> strings) {
    std::vector<int> result;
    result.reserve(strings.size());
    for (QStringView s : strings)
        result.push_back(symbol(s));
    return result;
}

QString markChanges(const QString& text, const QString& before) {
    if (canonicallyEqual(text, before))
        return text;
    if (lineFeeds(text) >= changeLineLimit || lineFeeds(before) >= changeLineLimit)
        return text;
    const std::vector<QStringView> oldLines = splitLines(before);
    const std::vector<QStringView> newLines = splitLines(text);
    const OffsetSets difference = NumberedPair(oldLines, newLines).difference();

    QString result;
    result.reserve(text.size() + text.size() / 8);
    bool first = true;
    const auto emit = [&](QStringView line) {
        if (!first)
            result += u'\n';
        result += line;
        first = false;
    };
    walkDifference(
        difference, qsizetype(oldLines.size()), qsizetype(newLines.size()),
        [&](qsizetype, qsizetype n) { emit(newLines[n]); },
        [&](qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd) {
            const QStringList lines = pairHunk(std::span(oldLines).subspan(oldStart, oldEnd - oldStart),
                                               std::span(newLines).subspan(newStart, newEnd - newStart));
            for (const QString& line : lines)
                emit(line);
        });
    return result;
}

QStringList pairHunk(std::span<const QStringView> removed, std::span<const QStringView> added) {
    QStringList lines;
    const auto take = [&](std::optional<QString> line) {
        if (line)
            lines.push_back(std::move(*line));
    };
    const size_t count = std::max(removed.size(), added.size());
    for (size_t i = 0; i < count; ++i) {
        const bool hasOld = i < removed.size();
        const bool hasNew = i < added.size();
        if (hasOld && hasNew) {
            if (std::optional<QString> merged = wordDiff(removed[i], added[i])) {
                lines.push_back(std::move(*merged));
                continue;
            }
        }
        if (hasOld)
            take(markLine(removed[i], removedOpen, removedClose, false));
        if (hasNew)
            take(markLine(added[i], addedOpen, addedClose, true));
    }
    return lines;
}

std::optional<QString> wordDiff(QStringView oldLine, QStringView newLine) {
    // A carriage return ends the merged line, after the marks, where the renderer drops it.
    if (oldLine.endsWith(u'\r') || newLine.endsWith(u'\r')) {
        std::optional<QString> merged =
            wordDiff(withoutCarriageReturn(oldLine), withoutCarriageReturn(newLine));
        if (merged && newLine.endsWith(u'\r'))
            *merged += u'\r';
        return merged;
    }
    // Word marks inside a fence, a table row or a separator would keep the renderer from recognising it.
    for (QStringView line : {oldLine, newLine}) {
        const QStringView t = trimmedWhiteSpace(line);
        if (isCodeFence(t) || isTableRow(t) || isSeparatorLine(t))
            return std::nullopt;
    }
    const QStringView oldRest = splitPrefix(oldLine).rest;
    const auto [newPrefix, newRest] = splitPrefix(newLine);
    if (oldRest.isEmpty() || newRest.isEmpty())
        return std::nullopt;
    if (canonicallyEqual(oldRest, newRest))
        return concat(newPrefix, addedOpen, newRest, addedClose);

    const std::vector<QStringView> oldTokens = wordTokens(oldRest);
    const std::vector<QStringView> newTokens = wordTokens(newRest);
    const NumberedPair numbered(oldTokens, newTokens);
    if (!halfTheWordsCanBeKept(numbered, oldTokens, newTokens))
        return std::nullopt;
    const OffsetSets difference = numbered.difference();

    qsizetype keptWords = 0;
    for (size_t i = 0; i < newTokens.size(); ++i)
        if (!difference.inserted[i] && !isBlankCharacter(newTokens[i][0]))
            ++keptWords;
    if (2 * keptWords < std::max(wordCount(oldTokens), wordCount(newTokens)))
        return std::nullopt;

    QString merged = newPrefix.toString();
    merged.reserve(newLine.size() + oldRest.size() / 4);
    // Kept tokens lie side by side; a run of them is appended in one piece.
    qsizetype keptFrom = 0;
    qsizetype keptTo = 0;
    const auto appendKept = [&] {
        merged += joined(newTokens, keptFrom, keptTo);
        keptFrom = keptTo;
    };
    walkDifference(
        difference, qsizetype(oldTokens.size()), qsizetype(newTokens.size()),
        [&](qsizetype, qsizetype n) {
            if (keptFrom == keptTo) // nothing since the last stretch
                keptFrom = n;
            keptTo = n + 1;
        },
        [&](qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd) {
            appendKept();
            const QStringView removed = joined(oldTokens, oldStart, oldEnd);
            // Removed spacing is not shown, just as a removed blank line is dropped.
            const QString shownRemoved =
                isBlank(removed) ? QString() : wrapMarked(removed, removedOpen, removedClose);
            const QString shownAdded = wrapMarked(joined(newTokens, newStart, newEnd), addedOpen, addedClose);
            merged += shownRemoved;
            // Keeps a removed word and its replacement apart once the marks are gone.
            if (shownRemoved.endsWith(removedClose) && shownAdded.startsWith(addedOpen))
                merged += u' ';
            merged += shownAdded;
        });
    appendKept();
    return merged;
}

std::optional<QString> markLine(QStringView line, QChar open, QChar close, bool keepUnmarked) {
    // A carriage return stays at the end of its line, after the marks, where the renderer drops it.
    if (line.endsWith(u'\r')) {
        std::optional<QString> marked = markLine(line.chopped(1), open, close, keepUnmarked);
        if (marked)
            *marked += u'\r';
        return marked;
    }
    const QStringView t = trimmedWhiteSpace(line);
    const auto unmarked = [&]() -> std::optional<QString> {
        if (keepUnmarked)
            return line.toString();
        return std::nullopt;
    };
    // Marked, a separator would show as its characters rather than as a rule.
    if (t.isEmpty() || isCodeFence(t) || isAlignmentRow(t) || isSeparatorLine(t))
        return unmarked();
    if (isTableRow(t)) {
        QStringView inner = t.sliced(1);
        const bool closingPipe = t.endsWith(u'|') && characterCount(t, 3) >= 3;
        if (closingPipe)
            inner.chop(1);
        return concat(QChar(u'|'), open, inner, close, closingPipe ? QStringView(u"|") : QStringView());
    }
    const auto [prefix, rest] = splitPrefix(line);
    if (isBlank(rest))
        return unmarked();
    return concat(prefix, open, rest, close);
}

QString wrapMarked(QStringView s, QChar open, QChar close) {
    if (isBlank(s))
        return s.toString();
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlankCharacter(s[begin]))
        ++begin;
    while (end > begin && isBlankCharacter(s[end - 1]))
        --end;
    return concat(s.first(begin), open, s.sliced(begin, end - begin), close, s.sliced(end));
}

std::vector<QStringView> wordTokens(QStringView s) {
    std::vector<QStringView> tokens;
    qsizetype count = s.isEmpty() ? 0 : 1;
    for (qsizetype i = 1; i < s.size(); ++i)
        count += isBlankCharacter(s[i]) != isBlankCharacter(s[i - 1]);
    tokens.reserve(size_t(count));
    qsizetype start = 0;
    for (qsizetype i = 1; i <= s.size(); ++i) {
        if (i == s.size() || isBlankCharacter(s[i]) != isBlankCharacter(s[i - 1])) {
            tokens.push_back(s.sliced(start, i - start));
            start = i;
        }
    }
    return tokens;
}

const IcuRegex& changePrefixPattern() {
    static const IcuRegex pattern(uR"(^\s*(?:#{1,6}\s+|[-*+]\s+\[[ xX]\]\s+|[-*+]\s+|\d+[.)]\s+|>\s?)?)");
    return pattern;
}

} // namespace quillby
