#pragma once

#include "app/AppModel.h"
#include "support/HistoryFixture.h"

#include <QLocale>

namespace quillby::test {

// Sets a main window model and its history page to the fixture's "now" and to days told in Berlin, in US
// English: grouping separators come from the locale, and CI's C locale has none. `now` must outlive the
// model's use of it (a fixture member).
inline void tellDaysInBerlin(AppModel& model, const Seconds& now) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto berlinDays = [] { return Calendar(berlinZone, usEnglish); };
    model.clock = [&now] { return now; };
    model.calendar = berlinDays;
    model.history().clock = [&now] { return now; };
    model.history().calendar = berlinDays;
}

} // namespace quillby::test
