/*
 * Reads and writes typed settings through QSettings. Each function opens its own object for a
 * single access; its destruction at the end of the statement writes pending changes out. The
 * readers check the stored type before converting, because QVariant's own conversions would accept
 * far more than was stored as that type.
 */
#include "UserDefaults.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QSettings>
#include <cmath>

namespace quillby {

std::unique_ptr<QSettings> userDefaults() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, bundleIdentifier,
                                       bundleIdentifier);
}

std::optional<bool> boolDefault(const QString& key) {
    const QVariant value = userDefaults()->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The match is exact: "True", "1" or "yes" count as absent, not as false, so the caller can
    // tell a foreign value from a stored one.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void setBoolDefault(const QString& key, bool value) {
    userDefaults()->setValue(key, value);
}

std::optional<Seconds> dateDefault(const QString& key) {
    // toDateTime() would also turn a text such as "2024-05-01" into a date: only a stored date counts.
    const QVariant value = userDefaults()->value(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    // Undoes the scaling in setDateDefault: 1500 ms becomes 1.5 s.
    return Seconds(date.toMSecsSinceEpoch()) / 1000.0;
}

void setDateDefault(const QString& key, Seconds value) {
    // Rounds to the nearest millisecond instead of cutting off: 1.2346 s is 1234.6 ms, is stored
    // as 1235 and reads back as 1.235.
    userDefaults()->setValue(key, QDateTime::fromMSecsSinceEpoch(std::llround(value * 1000.0), Qt::UTC));
}

void removeDefault(const QString& key) {
    userDefaults()->remove(key);
}

} // namespace quillby
