#pragma once

#include "ui/DateLabels.h"

#include <QLocale>
#include <QString>
#include <cstdint>

namespace quillby {

// The numbers of the cloud pages as a person reads them. Pure; any thread.

// A count with the locale's grouping, "1,234" in US English.
QString countText(int64_t count, const QLocale& locale = QLocale());

// A byte amount in 1000-based units: "0 bytes", "1 byte", "999 bytes", "1 KB", "1.5 MB", "100 MB", "5 GB",
// "1.25 TB". Whole kilobytes, one decimal of megabytes, two of larger units, rounded, with the locale's
// decimal mark and trailing zeros dropped; a value that rounds up to 1000 of a unit is told in the next one.
QString byteAmount(int64_t bytes, const QLocale& locale = QLocale());

// The locale's long date in the calendar's time zone, without a time or weekday: "March 5, 2026".
QString longDateText(Seconds time, const Calendar& calendar);

} // namespace quillby
