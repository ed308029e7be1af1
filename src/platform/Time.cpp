/*
 * Reads the system clock as seconds in a double and converts such times to and from text.
 * secondsText and parseSeconds are a pair built on to_chars and from_chars, which ignore the
 * locale, so a written finite time reads back as the same double.
 */
#include "Time.h"

#include <QDateTime>
#include <charconv>
#include <chrono>
#include <cmath>

namespace quillby {

Seconds currentTime() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

QString isoDateTimeText(Seconds time) {
    // Floor, not a plain cast, which would round towards zero: -0.5 becomes -1 and so
    // 1969-12-31T23:59:59Z, the second that contains it.
    const auto whole = static_cast<qint64>(std::floor(time));
    return QDateTime::fromSecsSinceEpoch(whole, Qt::UTC).toString(Qt::ISODate);
}

QString secondsText(Seconds time) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, time, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(time, 'g', 17);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // to_chars writes 12 as "12", which becomes "12.0" here; 12.5 already has its point, and
    // infinities and NaN stay as they are.
    if (std::isfinite(time) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<Seconds> parseSeconds(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars stops at the first character that does not fit, so "12.5x" parses but leaves
    // `end` short of `last` and is refused.
    if (error != std::errc() || end != last || bytes.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace quillby
