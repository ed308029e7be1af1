#pragma once

#include <QString>
#include <optional>

namespace quillby {

// Points in time are seconds since 1970-01-01 00:00 UTC, as doubles, the way the history stores them.
using Seconds = double;

// The current wall-clock time.
Seconds currentTime();

// The internet date-time form in UTC with whole seconds: 2026-12-21T16:04:11Z.
QString isoDateTimeText(Seconds time);

// The shortest decimal text that reads back as the same double, always with a fraction ("12.0").
QString secondsText(Seconds time);

// Reads a decimal floating-point number; absent unless the whole text is one.
std::optional<Seconds> parseSeconds(const QString& text);

} // namespace quillby
