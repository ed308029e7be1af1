#pragma once

#include <QString>
#include <QStringView>
#include <unicode/unistr.h>

namespace quillby {

// White space of note text: the tab and every Unicode space separator; line breaks are not white space.
bool isWhiteSpace(QChar c);
QStringView trimmedWhiteSpace(QStringView s);
bool isBlank(QStringView s);

bool isCanonicalForm(QStringView s); // in NFC
QString canonicalForm(QStringView s);
bool canonicallyEqual(QStringView a, QStringView b);

// User-perceived characters (grapheme clusters) in s, counting no further than limit.
qsizetype characterCount(QStringView s, qsizetype limit);
// s when it has at most limit characters, else its first limit characters and "…".
QString shortenedTo(QStringView s, qsizetype limit);

// Whether the code point has a Unicode numeric value (digits of any script, fractions, numerals).
bool isNumeric(char32_t c);

// A read-only ICU view of UTF-16 text, without a copy; the text must outlive it.
inline icu::UnicodeString icuView(QStringView s) {
    return icu::UnicodeString(false, s.utf16(), static_cast<int32_t>(s.size()));
}

} // namespace quillby
