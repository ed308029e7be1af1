#pragma once

#include <QString>

namespace quillby::test {

// "4:00 PM" as ICU writes it in English, with its narrow no-break space before the day period.
inline QString englishTime(const char* clock, const char* period) {
    return QString::fromLatin1(clock) + u'\u202F' + QString::fromLatin1(period);
}

} // namespace quillby::test
