/*
 * Finds inline markup by trying hand-written alternatives at successive positions, and cuts
 * comments out of a text. find() goes on from searchFrom and hands each position to matchAt(),
 * which picks alternatives by the character there; one that matches records its groups and calls
 * take(), which moves searchFrom past the match. Closers come from next(), which keeps one
 * remembered answer per kind of closer in lookups, valid only for the scanner's own text.
 * withoutComments() applies the same idea with two local positions.
 */
#include "history/InlineSyntax.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace quillby {

namespace {

// Differs from each mark and lies in none of the classes, so the edge of the text passes the "not
// preceded by" tests in italic() and hashtag().
constexpr int32_t noCharacter = -1;

// The classes of the regular-expression engine's \w, \s and ".", and the letters and numbers of \p{L}
// and \p{N}, for one code point (noCharacter belongs to none).
bool isWordCharacter(int32_t c) {
    if (c < 0)
        return false;
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 || c == 0x200C ||
           c == 0x200D;
}

bool isSpace(int32_t c) {
    if (c < 0)
        return false;
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// What "." does not match.
bool isLineEnd(char16_t c) {
    return (c >= u'\n' && c <= u'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetter(int32_t c) {
    return c >= 0 && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}

bool isNumber(int32_t c) {
    return c >= 0 && (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool isTagRun(int32_t c) {
    return isNumber(c) || c == u'_' || c == u'/' || c == u'-';
}

} // namespace

InlineScanner::InlineScanner(QStringView text) : text(text) {
    groups.fill({-1, -1});
}

QStringView InlineScanner::captured(int group) const {
    return matched(group) ? text.sliced(start(group), end(group) - start(group)) : QStringView();
}

// A match takes at least one unit, so repeated calls move forward; once the text is used up,
// further calls return false with the groups cleared.
bool InlineScanner::find() {
    // An alternative sets the groups only once it has matched.
    groups.fill({-1, -1});
    for (qsizetype p = searchFrom; p < text.size(); ++p)
        if (matchAt(p))
            return true;
    searchFrom = text.size();
    return false;
}

// The alternatives in the pattern's order; each starts with its own character but for "[" and "*".
bool InlineScanner::matchAt(qsizetype p) {
    switch (text[p].unicode()) {
    case u'!':
        return image(p);
    case u'[':
        // The order matters only after "[[". In "[[a](b)" wikiLink() finds "(" after the bracket
        // at 3 and refuses, and link() then matches with the label "[a".
        return wikiLink(p) || link(p);
    case u'`':
        return code(p);
    case u'*':
        // When the double form fails, italic() refuses a star that has another star beside it, so
        // neither star of an unclosed "**a" opens anything.
        return doubled(p, u'*', doubleStar, 7) || italic(p, u'*', starCloser, 10);
    case u'~':
        return doubled(p, u'~', doubleTilde, 8);
    case u'=':
        return doubled(p, u'=', doubleEquals, 9);
    case u'_':
        return italic(p, u'_', underscoreCloser, 11);
    case u'h':
        return address(p);
    case u'#':
        return hashtag(p);
    default:
        return false;
    }
}

// !\[([^\]]*)\]\(([^)]+)\)
bool InlineScanner::image(qsizetype p) {
    if (p + 1 >= text.size() || text[p + 1] != u'[')
        return false;
    const qsizetype close = next(closingBracket, p + 2);
    // A missing bracket is reported as the text's length, so the first test covers both that case
    // and a bracket that ends the text.
    if (close + 1 >= text.size() || text[close + 1] != u'(')
        return false;
    const qsizetype paren = next(closingParen, close + 2);
    // The description may be empty but the target may not: "![](x)" gives group 1 as 2 to 2 and
    // group 2 as 4 to 5, while "![a]()" is refused.
    if (paren >= text.size() || paren == close + 2)
        return false;
    group(1, p + 2, close);
    group(2, close + 2, paren);
    take(p, paren + 1);
    return true;
}

// \[\[([^\]]+)\]\]
bool InlineScanner::wikiLink(qsizetype p) {
    if (p + 1 >= text.size() || text[p + 1] != u'[')
        return false;
    const qsizetype close = next(closingBracket, p + 2);
    if (close + 1 >= text.size() || close == p + 2 || text[close + 1] != u']')
        return false;
    group(3, p + 2, close);
    take(p, close + 2);
    return true;
}

// \[([^\]]+)\]\(([^)\s]+)\)
bool InlineScanner::link(qsizetype p) {
    const qsizetype close = next(closingBracket, p + 1);
    if (close + 1 >= text.size() || close == p + 1 || text[close + 1] != u'(')
        return false;
    // The lookup stops at white space as well as at ")", so "[a](b c)" stops at the space and is
    // refused instead of running on to the parenthesis.
    const qsizetype targetEnd = next(linkTargetEnd, close + 2);
    if (targetEnd >= text.size() || targetEnd == close + 2 || text[targetEnd] != u')')
        return false;
    group(4, p + 1, close);
    group(5, close + 2, targetEnd);
    take(p, targetEnd + 1);
    return true;
}

// `([^`]+)`
bool InlineScanner::code(qsizetype p) {
    const qsizetype close = next(backtick, p + 1);
    if (close >= text.size() || close == p + 1)
        return false;
    group(6, p + 1, close);
    take(p, close + 1);
    return true;
}

// \*\*(.+?)\*\*, ~~(.+?)~~ and ==(.+?)==: the nearest closing pair after at least one character, with no
// line end before it.
bool InlineScanner::doubled(qsizetype p, char16_t c, Index closers, int inner) {
    if (p + 1 >= text.size() || text[p + 1] != c)
        return false;
    // Two units of opener and one of content come first, so in "*****" the closing pair is found
    // at 3 and the content is the single star at 2.
    const qsizetype close = next(closers, p + 3);
    // The nearest closer decides: if a line ends before it, any later closer lies beyond that line
    // end too.
    if (close >= text.size() || next(lineEnd, p + 2) < close)
        return false;
    group(inner, p + 2, close);
    take(p, close + 2);
    return true;
}

// (?<![\w*])\*(?![\s*])(.+?)(?<![\s*])\*(?![\w*]) and the same with "_": whether a closer closes does not
// depend on the opener, so the nearest one is looked up.
bool InlineScanner::italic(qsizetype p, char16_t c, Index closers, int inner) {
    const int32_t before = codePointBefore(p);
    if (isWordCharacter(before) || before == c)
        return false;
    const int32_t first = codePointAt(p + 1);
    if (first < 0 || isSpace(first) || first == c)
        return false;
    // In "*a *b*" the star at 3 follows a space and cannot close, so the one at 5 does and the
    // content is "a *b".
    const qsizetype close = next(closers, p + 2);
    if (close >= text.size() || next(lineEnd, p + 1) < close)
        return false;
    group(inner, p + 1, close);
    take(p, close + 1);
    return true;
}

// (https?://[^\s<>)\]]+)
bool InlineScanner::address(qsizetype p) {
    QStringView rest = text.sliced(p);
    qsizetype from = 0;
    if (rest.startsWith(u"https://"))
        from = 8;
    else if (rest.startsWith(u"http://"))
        from = 7;
    else
        return false;
    qsizetype to = p + from;
    while (to < text.size()) {
        const int32_t c = codePointAt(to);
        if (isSpace(c) || c == u'<' || c == u'>' || c == u')' || c == u']')
            break;
        to += U16_LENGTH(c);
    }
    if (to == p + from)
        return false;
    group(12, p, to);
    take(p, to);
    return true;
}

// (?<![\w#/&])(#(?=[\p{N}_/\-]*\p{L})[\p{L}\p{N}_/\-]+)
bool InlineScanner::hashtag(qsizetype p) {
    const int32_t before = codePointBefore(p);
    if (isWordCharacter(before) || before == u'#' || before == u'/' || before == u'&')
        return false;
    // Skips what may precede the first letter, which the tag must have. "#2024/plan" skips "2024/"
    // and reaches "p", so all of it matches; "#2024" runs into the end of the text and is refused.
    qsizetype to = p + 1;
    while (to < text.size() && isTagRun(codePointAt(to)))
        to += U16_LENGTH(codePointAt(to));
    if (!isLetter(codePointAt(to)))
        return false;
    while (to < text.size() && (isLetter(codePointAt(to)) || isTagRun(codePointAt(to))))
        to += U16_LENGTH(codePointAt(to));
    group(13, p, to);
    take(p, to);
    return true;
}

// Searching resumes behind the whole match, so matches cannot overlap, and markup inside a
// captured group is not reported by this scanner.
void InlineScanner::take(qsizetype from, qsizetype to) {
    group(0, from, to);
    searchFrom = to;
}

int32_t InlineScanner::codePointAt(qsizetype at) const {
    if (at >= text.size())
        return noCharacter;
    int32_t c;
    // The macro advances the index it is given, here the parameter's own copy. An unpaired
    // surrogate comes back as itself, one unit long.
    U16_NEXT(text.utf16(), at, text.size(), c);
    return c;
}

int32_t InlineScanner::codePointBefore(qsizetype at) const {
    if (at <= 0)
        return noCharacter;
    int32_t c;
    U16_PREV(text.utf16(), 0, at, c);
    return c;
}

bool InlineScanner::holds(Index index, qsizetype at) const {
    const char16_t c = text[at].unicode();
    const auto pairAt = [&](char16_t pair) {
        return c == pair && at + 1 < text.size() && text[at + 1] == pair;
    };
    switch (index) {
    case closingBracket:
        return c == u']';
    case closingParen:
        return c == u')';
    case backtick:
        return c == u'`';
    case lineEnd:
        return isLineEnd(c);
    case linkTargetEnd:
        return c == u')' || isSpace(c);
    case doubleStar:
        return pairAt(u'*');
    case doubleTilde:
        return pairAt(u'~');
    case doubleEquals:
        return pairAt(u'=');
    case starCloser:
    case underscoreCloser: {
        const char16_t mark = index == starCloser ? u'*' : u'_';
        if (c != mark)
            return false;
        const int32_t before = codePointBefore(at);
        const int32_t after = codePointAt(at + 1);
        // In "_a_b_" the mark at 2 is followed by a word character and does not close; the one at
        // 4 does, giving "a_b".
        return !isSpace(before) && before != mark && !isWordCharacter(after) && after != mark;
    }
    case indexCount:
        break;
    }
    return false;
}

// Openers are tried left to right and look no more than three units ahead of themselves, so the positions
// asked about only move forward, bar a step or two back; the answer found last serves all of them up to
// itself, and every position is tested about once.
qsizetype InlineScanner::next(Index index, qsizetype from) {
    Lookup& last = lookups[index];
    // Nothing between last.from and last.found satisfies the index, so the old answer is right for
    // any start in that range. A remembered text length, meaning none was found, is reused in the
    // same way.
    if (last.found >= 0 && from >= last.from && from <= last.found)
        return last.found;
    // A start before last.from needs only the gap tested. With {10, 25} remembered and a start of
    // 8, positions 8 and 9 are tested and then 25 is taken over.
    const qsizetype known = last.found >= 0 && from < last.from ? last.from : text.size();
    qsizetype at = from;
    while (at < known && !holds(index, at))
        ++at;
    if (at == known && known < text.size())
        at = last.found;
    else
        while (at < text.size() && !holds(index, at))
            ++at;
    last = {from, at};
    // A start past the end comes back unchanged and may exceed the length, so callers compare with
    // >= and not with ==.
    return at;
}

QString withoutComments(QStringView text) {
    // <!--.*?-->: from each opener, the nearest "-->" after it, unless a line ends first.
    QString result;
    qsizetype done = 0;
    qsizetype lineEnd = -1; // the first line end at or after from, once looked up
    qsizetype closer = -1;  // likewise, the first "-->"
    for (qsizetype from = 0;;) {
        const qsizetype open = text.indexOf(u"<!--", from);
        if (open < 0)
            break;
        // Openers come in rising order, so a position found for an earlier one stays the first for
        // this one until the opener passes it. Starting four units on keeps the opener's own
        // dashes from closing it, as in "<!-->".
        if (lineEnd < open + 4) {
            lineEnd = open + 4;
            while (lineEnd < text.size() && !isLineEnd(text[lineEnd].unicode()))
                ++lineEnd;
        }
        if (closer < open + 4) {
            closer = text.indexOf(u"-->", open + 4);
            // The length stands for "no closer" and is never below open + 4, so the search is not
            // repeated for later openers.
            if (closer < 0)
                closer = text.size();
        }
        if (closer < text.size() && closer < lineEnd) {
            // The text on both sides is joined with nothing between: "a<!--x-->b" has its closer
            // at 6, done becomes 9, and the result is "ab".
            result += text.sliced(done, open - done);
            done = closer + 3;
            from = done;
        } else {
            // This opener stays in the text, because done does not move; only the search goes on
            // behind it.
            from = open + 1;
        }
    }
    result += text.sliced(done);
    return result;
}

} // namespace quillby
