#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quillby {

// A constant ICU regular expression, compiled once; a pattern that does not compile stops the program.
class IcuRegex {
public:
    explicit IcuRegex(QStringView pattern);
    const icu::RegexPattern& pattern() const { return *compiled; }

private:
    std::unique_ptr<icu::RegexPattern> compiled;
};

// Matches of one IcuRegex over a text, read in place: offsets are UTF-16 units of that text, which must
// outlive the matcher.
class IcuMatcher {
public:
    IcuMatcher(const IcuRegex& regex, QStringView text);
    IcuMatcher(const IcuMatcher&) = delete;
    IcuMatcher& operator=(const IcuMatcher&) = delete;

    // The next match after the previous one; false at the end, or when ICU gives up (its stack limit).
    bool find();
    // A match at the very start of the text.
    bool lookingAt();

    // -1 when the group took no part in the match.
    qsizetype start(int group = 0) const;
    qsizetype end(int group = 0) const;
    bool matched(int group) const { return start(group) >= 0; }
    QStringView captured(int group) const;

private:
    QStringView text;
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

} // namespace quillby
