/*
 * Turns a note's saved versions into the parts of its history list: days, runs of quick saves, row
 * ids and time labels. Grouping by day sorts first, while cutting into runs keeps the order it is
 * given, so the versions of one grouped day can go straight into it. Both compare a version with
 * just the last group built so far, which is enough while the input goes from newest to oldest.
 */
#include "VersionList.h"

#include <QStringList>
#include <algorithm>

namespace quillby {

bool VersionRun::contains(int64_t versionID) const {
    return std::any_of(versions.begin(), versions.end(),
                       [&](const VersionSummary& version) { return version.id == versionID; });
}

QString HistoryRow::id() const {
    if (is(Kind::day))
        return QStringLiteral("day-") + secondsText(dayStart);
    if (is(Kind::run))
        return QStringLiteral("run-") + QString::number(group.identity());
    return QStringLiteral("version-") + QString::number(summary.id);
}

std::optional<int64_t> HistoryRow::versionID() const {
    if (is(Kind::now) || is(Kind::version))
        return summary.id;
    return std::nullopt;
}

void sortNewestFirst(std::vector<VersionSummary>& versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const VersionSummary& a, const VersionSummary& b) {
        return a.changed != b.changed ? a.changed > b.changed : a.id > b.id;
    });
}

std::vector<VersionDay> groupByDay(std::vector<VersionSummary> versions, const Calendar& calendar) {
    sortNewestFirst(versions);
    std::vector<VersionDay> days;
    for (VersionSummary& version : versions) {
        const Seconds day = calendar.startOfDay(version.changed);
        if (days.empty() || days.back().day != day)
            days.push_back(VersionDay{day, {}});
        days.back().versions.push_back(std::move(version));
    }
    return days;
}

std::vector<VersionRun> splitIntoRuns(const std::vector<VersionSummary>& versions, double gap) {
    std::vector<VersionRun> runs;
    for (const VersionSummary& version : versions) {
        // The gap is measured from the run's oldest version so far, not from its newest: with a
        // gap of 60, changes at 200, 150 and 100 make one run that spans 100 seconds.
        if (runs.empty() || runs.back().versions.back().changed - version.changed >= gap)
            runs.push_back(VersionRun{});
        runs.back().versions.push_back(version);
    }
    return runs;
}

QString runLabel(const VersionRun& run, const Calendar& calendar) {
    const QString newest = calendar.timeText(run.versions.front().changed);
    const QString oldest = calendar.timeText(run.versions.back().changed);
    if (newest == oldest)
        return newest;
    // A narrow no-break space parts a time from its marker: "10:01 AM" and "10:04 AM" give "10:01
    // to 10:04 AM", while 11:58 AM and 12:03 PM differ in marker and keep both.
    const QStringList pieces = oldest.split(QChar(0x202F), Qt::SkipEmptyParts);
    if (pieces.size() == 2 && newest.endsWith(pieces[1]))
        return pieces[0] + QStringLiteral(" to ") + newest;
    return oldest + QStringLiteral(" to ") + newest;
}

} // namespace quillby
