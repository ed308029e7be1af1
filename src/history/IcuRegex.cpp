/*
 * Wraps ICU's compile and match calls so that callers handle no status codes. Failing to set up a
 * pattern or matcher ends the program, while a failure during matching reads as no match or as -1.
 */
#include "history/IcuRegex.h"

#include "ui/UnicodeText.h"

#include <QtGlobal>

namespace quillby {

IcuRegex::IcuRegex(QStringView pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    compiled.reset(icu::RegexPattern::compile(icuView(pattern), 0, where, status));
    if (U_FAILURE(status))
        qFatal("Regular expression does not compile (%s at offset %d): %s", u_errorName(status), where.offset,
               qUtf8Printable(pattern.toString()));
}

// ICU's matcher refers to its input and pattern without copying them. So input is a member,
// declared before the matcher to be destroyed after it, and the regex must outlive this object.
IcuMatcher::IcuMatcher(const IcuRegex& regex, QStringView text) : text(text), input(icuView(text)) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.reset(regex.pattern().matcher(input, status));
    if (U_FAILURE(status))
        qFatal("ICU cannot make a regular-expression matcher: %s", u_errorName(status));
}

bool IcuMatcher::find() {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    // An ICU error ends a caller's loop just as the last match does.
    return found && U_SUCCESS(status);
}

bool IcuMatcher::lookingAt() {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->lookingAt(status);
    return found && U_SUCCESS(status);
}

qsizetype IcuMatcher::start(int group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t at = matcher->start(group, status);
    return U_SUCCESS(status) ? at : -1;
}

qsizetype IcuMatcher::end(int group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t at = matcher->end(group, status);
    return U_SUCCESS(status) ? at : -1;
}

QStringView IcuMatcher::captured(int group) const {
    const qsizetype from = start(group);
    // The test comes first because sliced() must not get a negative position.
    return from < 0 ? QStringView() : text.sliced(from, end(group) - from);
}

} // namespace quillby
