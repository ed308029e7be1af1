#pragma once

#include "store/HistoryRecords.h"
#include "ui/DateLabels.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace quillby {

// One note changed on one day of the Activity page, described by its newest version of that day.
struct DayChange {
    QString noteID;
    QString title; // may be empty
    bool locked = false;
    int64_t newest = 0; // the version's id; also the row's identity
    Seconds last = 0;   // that version's change time
    int versions = 0;   // the note's versions changed that day
    bool operator==(const DayChange&) const = default;
};

// One day of the Activity page: the notes changed that day, by their newest change that day, newest first.
struct ActivityDay {
    Seconds day = 0; // the day's start in the grouping calendar; also the day's identity
    std::vector<DayChange> changes;
    bool operator==(const ActivityDay&) const = default;
};

// Versions in any order, grouped into calendar days newest first, one change per note and day. One pass
// over the sorted versions; a note is found within its day by a linear scan. Pure.
std::vector<ActivityDay> groupActivity(std::vector<VersionSummary> versions, const Calendar& calendar);

} // namespace quillby
