#pragma once

#include "store/HistoryRecords.h"
#include "ui/DateLabels.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillby {

// Versions saved less than this many seconds after one another fold into one run.
inline constexpr double runGap = 60.0;

// The versions of one calendar day, newest change first.
struct VersionDay {
    Seconds day = 0; // the day's start
    std::vector<VersionSummary> versions;
    bool operator==(const VersionDay&) const = default;
};

// Versions saved in quick succession, newest change first; never empty.
struct VersionRun {
    std::vector<VersionSummary> versions;
    // The newest member's id.
    int64_t identity() const { return versions.front().id; }
    bool contains(int64_t versionID) const;
    bool operator==(const VersionRun&) const = default;
};

// One row of a note's version list.
class HistoryRow {
public:
    enum class Kind { now, day, version, run };

    // The newest version, shown as the note's text in Bear now.
    static HistoryRow now(VersionSummary version) {
        HistoryRow row(Kind::now);
        row.summary = std::move(version);
        return row;
    }
    static HistoryRow day(Seconds day) {
        HistoryRow row(Kind::day);
        row.dayStart = day;
        return row;
    }
    // `inRun`: drawn indented under its open run.
    static HistoryRow version(VersionSummary version, bool inRun) {
        HistoryRow row(Kind::version);
        row.summary = std::move(version);
        row.inRun = inRun;
        return row;
    }
    // `open`: its members follow as version rows.
    static HistoryRow run(VersionRun run, bool open) {
        HistoryRow row(Kind::run);
        row.group = std::move(run);
        row.open = open;
        return row;
    }

    Kind kind;
    VersionSummary summary; // now and version rows
    Seconds dayStart = 0;   // day rows
    bool inRun = false;     // version rows
    VersionRun group;       // run rows
    bool open = false;      // run rows

    bool is(Kind other) const { return kind == other; }

    // Unique within one list: "version-12", "day-1700000000.0", "run-12".
    QString id() const;
    // The version a click on the row picks: set for now and version rows only.
    std::optional<int64_t> versionID() const;

    // Same case and equal data; the fields of other cases always hold their defaults.
    bool operator==(const HistoryRow&) const = default;

private:
    explicit HistoryRow(Kind kind) : kind(kind) {}
};

// Latest change first; equal changes by higher id first.
void sortNewestFirst(std::vector<VersionSummary>& versions);

// Days newest first, each day's versions newest first.
std::vector<VersionDay> groupByDay(std::vector<VersionSummary> versions, const Calendar& calendar);

// Runs in the given order: each version joins the run before it when it was changed less than `gap`
// seconds before its predecessor (or after it).
std::vector<VersionRun> splitIntoRuns(const std::vector<VersionSummary>& versions, double gap);

// "10:01 to 10:04 AM": the oldest time, " to ", the newest; a shared day-period marker written once.
QString runLabel(const VersionRun& run, const Calendar& calendar);

} // namespace quillby
