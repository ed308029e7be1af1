#pragma once

#include "history/DateLabels.h"
#include "store/HistoryRecords.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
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
struct HistoryRow {
    // The newest version, shown as the note's text in Bear now.
    struct Now {
        VersionSummary version;
        bool operator==(const Now&) const = default;
    };
    struct Day {
        Seconds day = 0;
        bool operator==(const Day&) const = default;
    };
    struct Version {
        VersionSummary version;
        bool inRun = false; // drawn indented under its open run
        bool operator==(const Version&) const = default;
    };
    struct Run {
        VersionRun run;
        bool open = false; // its members follow as version rows
        bool operator==(const Run&) const = default;
    };

    std::variant<Now, Day, Version, Run> value;

    static HistoryRow now(VersionSummary version) { return {Now{std::move(version)}}; }
    static HistoryRow day(Seconds day) { return {Day{day}}; }
    static HistoryRow version(VersionSummary version, bool inRun) {
        return {Version{std::move(version), inRun}};
    }
    static HistoryRow run(VersionRun run, bool open) { return {Run{std::move(run), open}}; }

    template <typename Case> const Case* as() const { return std::get_if<Case>(&value); }

    // Unique within one list: "version-12", "day-1700000000.0", "run-12".
    QString id() const;
    // The version a click on the row picks: set for now and version rows only.
    std::optional<int64_t> versionID() const;

    bool operator==(const HistoryRow&) const = default;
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
