#include "history/NoteChanges.h"

#include "history/UnicodeText.h"

#include <QHash>
#include <algorithm>
#include <deque>

namespace quillby {

namespace {

template <class... Parts> QString concat(const Parts&... parts) {
    QString result;
    (result += ... += parts);
    return result;
}

// Numbers standing for canonically equal strings, so that the difference compares numbers.
class Symbols {
public:
    int symbol(QStringView s) {
        QStringView key = s;
        if (!isCanonicalForm(s)) {
            owned.push_back(canonicalForm(s));
            key = owned.back();
        }
        auto found = ids.constFind(key);
        if (found == ids.constEnd())
            found = ids.insert(key, int(ids.size()));
        return *found;
    }

    std::vector<int> symbols(std::span<const QStringView> strings) {
        std::vector<int> result;
        result.reserve(strings.size());
        for (QStringView s : strings)
            result.push_back(symbol(s));
        return result;
    }

private:
    QHash<QStringView, int> ids;
    std::deque<QString> owned; // canonical forms that differ from their original, for the keys
};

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

bool isBlankCharacter(QChar c) {
    return c == u' ' || c == u'\t';
}

struct PrefixSplit {
    QStringView prefix;
    QStringView rest;
};

PrefixSplit splitPrefix(QStringView line) {
    IcuMatcher matcher(changePrefixPattern(), line);
    const qsizetype cut = matcher.lookingAt() ? matcher.end() : 0;
    return {line.first(cut), line.sliced(cut)};
}

qsizetype wordCount(const std::vector<QStringView>& tokens) {
    return std::count_if(tokens.begin(), tokens.end(), [](QStringView t) { return !isBlankCharacter(t[0]); });
}

// The text from the start of token first to the end of token last - 1; tokens lie side by side.
QStringView joined(const std::vector<QStringView>& tokens, qsizetype first, qsizetype last) {
    if (first == last)
        return {};
    return QStringView(tokens[first].begin(), tokens[last - 1].end());
}

} // namespace

QString markChanges(const QString& text, const QString& before) {
    if (canonicallyEqual(text, before))
        return text;
    if (text.count(u'\n') >= changeLineLimit || before.count(u'\n') >= changeLineLimit)
        return text;
    const std::vector<QStringView> oldLines = splitLines(before);
    const std::vector<QStringView> newLines = splitLines(text);
    Symbols symbols;
    const std::vector<int> oldSymbols = symbols.symbols(oldLines);
    const std::vector<int> newSymbols = symbols.symbols(newLines);
    const OffsetSets difference = lineDifference(oldSymbols, newSymbols);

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
    // Word marks inside a fence or a table row would keep the renderer from recognising it.
    for (QStringView line : {oldLine, newLine}) {
        const QStringView t = trimmedWhiteSpace(line);
        if (isCodeFence(t) || isTableRow(t))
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
    Symbols symbols;
    const std::vector<int> oldSymbols = symbols.symbols(oldTokens);
    const std::vector<int> newSymbols = symbols.symbols(newTokens);
    const OffsetSets difference = lineDifference(oldSymbols, newSymbols);

    qsizetype keptWords = 0;
    for (size_t i = 0; i < newTokens.size(); ++i)
        if (!difference.inserted[i] && !isBlankCharacter(newTokens[i][0]))
            ++keptWords;
    if (2 * keptWords < std::max(wordCount(oldTokens), wordCount(newTokens)))
        return std::nullopt;

    QString merged = newPrefix.toString();
    walkDifference(
        difference, qsizetype(oldTokens.size()), qsizetype(newTokens.size()),
        [&](qsizetype, qsizetype n) { merged += newTokens[n]; },
        [&](qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd) {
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
    return merged;
}

std::optional<QString> markLine(QStringView line, QChar open, QChar close, bool keepUnmarked) {
    const QStringView t = trimmedWhiteSpace(line);
    const auto unmarked = [&]() -> std::optional<QString> {
        if (keepUnmarked)
            return line.toString();
        return std::nullopt;
    };
    if (t.isEmpty() || isCodeFence(t) || isAlignmentRow(t))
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
