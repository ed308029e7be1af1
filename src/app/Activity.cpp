/*
 * Turns a loose set of note versions into days of per-note changes: sorting first puts the
 * versions of one day side by side, so comparing with the last day built is enough to tell when a
 * new one begins.
 */
#include "Activity.h"

#include "history/VersionList.h"

#include <algorithm>

namespace quillby {

std::vector<ActivityDay> groupActivity(std::vector<VersionSummary> versions, const Calendar& calendar) {
    sortNewestFirst(versions);
    std::vector<ActivityDay> days;
    for (VersionSummary& version : versions) {
        const Seconds day = calendar.startOfDay(version.changed);
        if (days.empty() || days.back().day != day)
            days.push_back(ActivityDay{day, {}});
        auto& changes = days.back().changes;
        const auto found = std::find_if(changes.begin(), changes.end(), [&](const DayChange& change) {
            return change.noteID == version.noteID;
        });
        // Newest first, so the first version of a note on a day describes it and the older ones only count.
        if (found != changes.end()) {
            ++found->versions;
            continue;
        }
        // The strings are moved out of the function's own copy of the versions, so the comparison
        // by note id above has to come before this.
        changes.push_back(DayChange{.noteID = std::move(version.noteID),
                                    .title = std::move(version.title),
                                    .locked = version.locked,
                                    .newest = version.id,
                                    .last = version.changed,
                                    .versions = 1});
    }
    return days;
}

} // namespace quillby
