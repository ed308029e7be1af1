/*
 * Tells moments as day and time texts and does day arithmetic in one time zone and locale, on top
 * of ICU. A Calendar holds one set of ICU objects, shared by its copies; the methods that use them
 * take that set's lock first. The lock is not recursive, so a method holding it must not call
 * another that locks. The label functions hold no lock themselves and combine several such calls.
 */
#include "DateLabels.h"

#include <cassert>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace quillby {

namespace {

icu::UnicodeString icuText(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU counts in milliseconds: 1.5 seconds become 1500.
UDate icuDate(Seconds time) {
    return time * 1000.0;
}

std::unique_ptr<icu::DateFormat> timeFormat(icu::DateFormat::EStyle style, const icu::Locale& locale,
                                            const icu::Calendar& calendar) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(style, locale));
    assert(format && "ICU has no time format");
    // The format keeps a clone, so the calendar's zone and options must be complete before this
    // call; later changes to the caller's calendar do not reach it.
    format->setCalendar(calendar);
    return format;
}

std::unique_ptr<icu::DateFormat> skeletonFormat(const char* skeleton, const icu::Locale& locale,
                                                const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Without a generator the skeleton itself serves as the pattern, its fields in the order
    // written rather than the locale's.
    const icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString(skeleton), status) : skeleton;
    // ICU calls do nothing when handed a failed status, so an earlier failure has to be cleared
    // before the format is made.
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    assert(U_SUCCESS(status) && "ICU has no day format");
    format->setCalendar(calendar);
    return format;
}

} // namespace

// ICU's calendars and formatters change inside when used, so one lock guards them all.
struct Calendar::Formats {
    Formats(const QString& zone, const QString& locale) : zoneID(zone), localeID(locale) {
        const icu::Locale icuLocale(locale.toUtf8().constData());
        UErrorCode status = U_ZERO_ERROR;
        // The ICU calendar takes ownership of the new time zone object, which is why nothing
        // deletes it here.
        calendar.reset(
            icu::Calendar::createInstance(icu::TimeZone::createTimeZone(icuText(zone)), icuLocale, status));
        assert(U_SUCCESS(status) && calendar && "ICU has no calendar");
        // A day whose midnight is skipped starts when the clocks jump; a repeated midnight, at the first.
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        shortTime = timeFormat(icu::DateFormat::kShort, icuLocale, *calendar);
        standardTime = timeFormat(icu::DateFormat::kMedium, icuLocale, *calendar);
        weekday = skeletonFormat("EEEEMMMd", icuLocale, *calendar);
        weekdayAndYear = skeletonFormat("yEEEEMMMd", icuLocale, *calendar);
    }

    // Moves the shared calendar to the time before reading it, so the caller must hold the lock,
    // and nothing may rely on where the calendar stood before.
    int32_t field(Seconds time, UCalendarDateFields which) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(icuDate(time), status);
        return calendar->get(which, status);
    }

    QString format(const icu::DateFormat& with, Seconds time) {
        icu::UnicodeString text;
        with.format(icuDate(time), text);
        return qtText(text);
    }

    // The two ids never change after construction, so zoneID() and localeID() read them without
    // the lock.
    const QString zoneID;
    const QString localeID;
    std::mutex lock;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> shortTime;
    std::unique_ptr<icu::DateFormat> standardTime;
    std::unique_ptr<icu::DateFormat> weekday;
    std::unique_ptr<icu::DateFormat> weekdayAndYear;
};

Calendar::Calendar(const QString& zoneID, const QString& localeID)
    : formats(std::make_shared<Formats>(zoneID, localeID)) {}

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostID;
    host->getID(hostID);
    const QString zone = qtText(hostID);
    const QString locale = QString::fromUtf8(icu::Locale::getDefault().getName());

    // Building the formatters is the costly part; keep the last ones while the settings stay.
    static std::mutex lock;
    static std::optional<Calendar> last;
    std::lock_guard guard(lock);
    if (!last || last->zoneID() != zone || last->localeID() != locale)
        last.emplace(zone, locale);
    // Copied while the guard is still held. The copy shares the cached formatters, and copies
    // handed out earlier keep their own set alive when changed settings replace the cached one.
    return *last;
}

const QString& Calendar::zoneID() const {
    return formats->zoneID;
}

const QString& Calendar::localeID() const {
    return formats->localeID;
}

Seconds Calendar::startOfDay(Seconds time) const {
    std::lock_guard guard(formats->lock);
    icu::Calendar& calendar = *formats->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(icuDate(time), status);
    // All four fields have to be cleared: from 15:42:10.5, leaving out the milliseconds would give
    // half a second past midnight.
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    // When ICU fails, the time comes back unchanged.
    return U_SUCCESS(status) ? start / 1000.0 : time;
}

// Compares running day numbers counted in the calendar's zone, not days of the month: 31 December
// 23:59 and 1 January 00:01 differ by one, and the same date in two years stays two days.
bool Calendar::isSameDay(Seconds a, Seconds b) const {
    std::lock_guard guard(formats->lock);
    return formats->field(a, UCAL_JULIAN_DAY) == formats->field(b, UCAL_JULIAN_DAY);
}

// Era and year are those of the locale's calendar system, so the year need not turn on 1 January.
bool Calendar::isSameYear(Seconds a, Seconds b) const {
    std::lock_guard guard(formats->lock);
    return formats->field(a, UCAL_ERA) == formats->field(b, UCAL_ERA) &&
           formats->field(a, UCAL_EXTENDED_YEAR) == formats->field(b, UCAL_EXTENDED_YEAR);
}

std::optional<Seconds> Calendar::addingDays(Seconds time, int days) const {
    std::lock_guard guard(formats->lock);
    icu::Calendar& calendar = *formats->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(icuDate(time), status);
    // Steps by calendar day, not by 86,400 seconds: across a day of 23 hours, noon still moves to
    // noon.
    calendar.add(UCAL_DATE, days, status);
    const UDate moved = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return moved / 1000.0;
}

QString Calendar::timeText(Seconds time, TimeStyle style) const {
    std::lock_guard guard(formats->lock);
    return formats->format(style == TimeStyle::standard ? *formats->standardTime : *formats->shortTime, time);
}

QString Calendar::weekdayText(Seconds time, bool withYear) const {
    std::lock_guard guard(formats->lock);
    return formats->format(withYear ? *formats->weekdayAndYear : *formats->weekday, time);
}

QString dayLabel(Seconds date, Seconds now, const Calendar& calendar) {
    if (calendar.isSameDay(date, now))
        return QStringLiteral("Today");
    // Going back 24 hours could miss yesterday: at 00:30 on the Monday after a 23-hour Sunday, it
    // would land at 23:30 on Saturday. If the day cannot be computed, the weekday label is used.
    if (const auto dayBefore = calendar.addingDays(now, -1);
        dayBefore && calendar.isSameDay(date, *dayBefore))
        return QStringLiteral("Yesterday");
    // Dates after today end up here too; tomorrow has no word of its own.
    return calendar.weekdayText(date, !calendar.isSameYear(date, now));
}

QString dayAndTimeLabel(Seconds date, Seconds now, const Calendar& calendar) {
    QString day = dayLabel(date, now, calendar);
    // Only these two words are lowered; a weekday label keeps the capitals its locale gives it.
    if (day == QLatin1String("Today") || day == QLatin1String("Yesterday"))
        day = day.toLower();
    return day + QStringLiteral(" at ") + calendar.timeText(date);
}

} // namespace quillby
