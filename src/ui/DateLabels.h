#pragma once

#include "platform/Time.h"

#include <QString>
#include <memory>
#include <optional>

namespace quillby {

// The calendar that days and times are told in: a time zone and a locale (which also picks the calendar
// system). Copies share their formatters; use them on one thread at a time.
class Calendar {
public:
    // An unknown zone id gives GMT and an unknown locale ICU's fallback, as ICU itself does.
    Calendar(const QString& zoneID, const QString& localeID);

    // The user's time zone and locale as they are now.
    static Calendar current();

    const QString& zoneID() const;
    const QString& localeID() const;

    Seconds startOfDay(Seconds time) const;
    bool isSameDay(Seconds a, Seconds b) const;
    bool isSameYear(Seconds a, Seconds b) const;
    // The same wall-clock time `days` calendar days away; absent when the calendar cannot compute it.
    std::optional<Seconds> addingDays(Seconds time, int days) const;

    enum class TimeStyle { shortened, standard };
    // The time of day without the date: the locale's short form, or its standard form with seconds.
    QString timeText(Seconds time, TimeStyle style = TimeStyle::shortened) const;
    // The full weekday, the abbreviated month and the day of the month, with the year when asked.
    QString weekdayText(Seconds time, bool withYear) const;

private:
    struct Formats;
    std::shared_ptr<Formats> formats;
};

// "Today", "Yesterday", or the weekday, month and day, with the year only outside now's year.
QString dayLabel(Seconds date, Seconds now, const Calendar& calendar);

// The day label, "today" and "yesterday" in lower case, then " at " and the short time.
QString dayAndTimeLabel(Seconds date, Seconds now, const Calendar& calendar);

} // namespace quillby
