/*
 * Turns wall-clock times written in tests into moments by way of a zone id, and holds the zone and
 * locale names the tests share.
 */
#pragma once

#include "ui/DateLabels.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace quillby::test {

inline const QString berlinZone = QStringLiteral("Europe/Berlin");
inline const QString newYorkZone = QStringLiteral("America/New_York");
inline const QString usEnglish = QStringLiteral("en_US");

// A moment given as wall-clock time in a zone: at(berlinZone, "2024-03-31 02:30").
inline Seconds at(const QString& zone, const char* wallClock) {
    const QDateTime local =
        QDateTime::fromString(QString::fromLatin1(wallClock), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The text has to carry its seconds to fit the format; a mismatch fails the running test but
    // still returns a value.
    EXPECT_TRUE(local.isValid()) << wallClock;
    return Seconds(QDateTime(local.date(), local.time(), QTimeZone(zone.toLatin1())).toSecsSinceEpoch());
}

inline Seconds berlin(const char* wallClock) {
    return at(berlinZone, wallClock);
}

} // namespace quillby::test
