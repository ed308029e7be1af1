/*
 * Turns raw numbers into text for a person: counts through the locale's grouping, byte amounts
 * through a loop that picks the unit, and dates through ICU. The functions share no state and can
 * be called in any order.
 */
#include "cloud/CloudFormats.h"

#include <array>
#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

namespace quillby {

QString countText(int64_t count, const QLocale& locale) {
    return locale.toString(qlonglong(count));
}

QString byteAmount(int64_t bytes, const QLocale& locale) {
    // INT64_MIN has no positive counterpart, so INT64_MAX stands in for it; the one byte of
    // difference vanishes in the rounding to 9.22 EB.
    if (bytes < 0)
        return locale.negativeSign() + byteAmount(bytes == INT64_MIN ? INT64_MAX : -bytes, locale);
    if (bytes < 1000)
        return locale.toString(qlonglong(bytes)) +
               (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    // The unit is chosen by the rounded value, but the division goes on with the unrounded one.
    // 999,600 bytes are 999.6 KB, which rounds to 1000, so 0.9996 MB is tried next and ends as "1
    // MB". The last unit ends the loop whatever the size.
    for (;;) {
        const double scale = std::pow(10.0, units[unit].decimals);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit + 1 == units.size()) {
            value = rounded;
            break;
        }
        value /= 1000.0;
        ++unit;
    }
    QString text = locale.toString(value, 'f', units[unit].decimals);
    const QString mark = locale.decimalPoint();
    // Zeros may go only after a decimal mark: "1.50" becomes "1.5" and "5.00" becomes "5", while
    // "100" KB must keep its zeros.
    if (units[unit].decimals > 0 && text.contains(mark)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(mark))
            text.chop(mark.size());
    }
    return text + u' ' + QLatin1String(units[unit].name);
}

QString longDateText(Seconds time, const Calendar& calendar) {
    const icu::Locale locale(calendar.localeID().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
    if (!format)
        return QString();
    const QString zone = calendar.zoneID();
    // The format takes ownership of the new zone. QString and ICU both hold UTF-16, so the text is
    // passed on without conversion.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString(reinterpret_cast<const UChar*>(zone.utf16()), int32_t(zone.size()))));
    icu::UnicodeString text;
    // ICU counts time in milliseconds.
    format->format(time * 1000.0, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace quillby
