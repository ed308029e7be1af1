/*
 * Classifies, normalises, counts and shortens UTF-16 text by Unicode rules, with ICU doing the
 * hard cases. Text wholly below U+0300 skips ICU for both normalisation and counting, apart from
 * CR LF pairs in the latter. Comparison builds on the normal form, and counting and shortening
 * share one pass over the character boundaries.
 */
#include "ui/UnicodeText.h"

#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace quillby {

namespace {

const icu::Normalizer2& nfc() {
    // ICU owns the instance, so it is never deleted here.
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            qFatal("ICU has no NFC normaliser: %s", u_errorName(status));
        return n;
    }();
    return *instance;
}

// Break iterators are costly to make and not shareable between threads.
icu::BreakIterator& characterBreaks() {
    // The iterator keeps the text of its last use: set a new text before each walk.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            qFatal("ICU has no character break iterator: %s", u_errorName(status));
        return it;
    }();
    return *iterator;
}

// Below U+0300 every code unit but the CR of a CR LF pair is a character of its own.
bool isSimpleText(QStringView s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x300 || (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n'))
            return false;
    }
    return true;
}

} // namespace

bool isWhiteSpace(QChar c) {
    // A no-break space is a space separator too, so it counts; a line feed is a control character
    // and does not.
    return c == u'\t' || u_charType(c.unicode()) == U_SPACE_SEPARATOR;
}

// The result points into the caller's text. For blank text the first loop reaches the end and the
// view is empty.
QStringView trimmedWhiteSpace(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isWhiteSpace(s[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

bool isBlank(QStringView s) {
    return trimmedWhiteSpace(s).isEmpty();
}

bool isCanonicalForm(QStringView s) {
    // Nothing below U+0300 decomposes or composes with what stands before it. The largest unit is taken
    // without stopping early, so that the compiler can use vector instructions.
    const char16_t* const units = s.utf16();
    char16_t largest = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        largest = std::max(largest, units[i]);
    if (largest < 0x300)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = nfc().isNormalized(icuView(s), status);
    // A failed check reads as not canonical, which sends canonicalForm on to try the normalisation
    // itself.
    return normalized && U_SUCCESS(status);
}

QString canonicalForm(QStringView s) {
    if (isCanonicalForm(s))
        return s.toString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc().normalize(icuView(s), status);
    if (U_FAILURE(status))
        return s.toString();
    // The length is passed because the buffer need not end in a null; the QString copies it before
    // normalized goes.
    return QString(reinterpret_cast<const QChar*>(normalized.getBuffer()), normalized.length());
}

bool canonicallyEqual(QStringView a, QStringView b) {
    if (a == b)
        return true;
    // Equivalent texts have one and the same NFC, so two different texts already in it cannot be
    // equal. U+00E9 against e with U+0301 gets past this test, and both become U+00E9.
    if (isCanonicalForm(a) && isCanonicalForm(b))
        return false;
    return canonicalForm(a) == canonicalForm(b);
}

namespace {

// The characters of s up to limit: how many, and how many code units they take.
std::pair<qsizetype, qsizetype> countCharacters(QStringView s, qsizetype limit) {
    if (isSimpleText(s))
        return {std::min(s.size(), limit), std::min(s.size(), limit)};
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, s.utf16(), s.size(), &status);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(&text, status);
    qsizetype count = 0;
    qsizetype end = 0;
    if (U_SUCCESS(status)) {
        breaks.first();
        // The limit is tested before the iterator moves, so a long text is not walked to its end.
        // For e, U+0301, x and a limit of 1, the first boundary is 2: the result is one character
        // of two units.
        for (int32_t next = 0; count < limit && (next = breaks.next()) != icu::BreakIterator::DONE; ++count)
            end = next;
    }
    utext_close(&text);
    if (U_FAILURE(status))
        return {std::min(s.size(), limit), std::min(s.size(), limit)};
    return {count, end};
}

} // namespace

qsizetype characterCount(QStringView s, qsizetype limit) {
    return countCharacters(s, limit).first;
}

QString shortenedTo(QStringView s, qsizetype limit) {
    const qsizetype end = countCharacters(s, limit).second;
    // With "abcd", a limit of 4 returns it unchanged and a limit of 3 gives "abc…", the ellipsis
    // coming on top of the limit.
    if (end >= s.size())
        return s.toString();
    return s.first(end).toString() + u'…';
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace quillby
