#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillby {

// What tells the Saver that Bear's database changed. Any part that cannot be read is absent.
struct FileStamp {
    // Nanoseconds since 1970.
    std::optional<int64_t> modified;
    std::optional<int64_t> size;
    std::optional<uint64_t> id;
    // Of the "-wal" side file, where Bear's writes land first.
    std::optional<int64_t> sideFileModified;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a database file and its "-wal" side file; never fails.
FileStamp fileStamp(const QString& databasePath);

inline constexpr double distantPast = -std::numeric_limits<double>::infinity();

// How long the stamp has held still, so that a burst of writes leads to one pass.
template <typename Stamp> struct QuietGap {
    static constexpr double settleSeconds = 2.0;

    std::optional<Stamp> seen;
    // Monotonic seconds.
    double stillSince = distantPast;

    // Notes the stamp and answers whether it differs from the last pass's and has held still long enough.
    bool hasSettled(const Stamp& stamp, const std::optional<Stamp>& lastPass, double now) {
        if (seen != stamp) {
            seen = stamp;
            stillSince = now;
        }
        if (lastPass == stamp)
            return false;
        return now - stillSince >= settleSeconds;
    }
};

} // namespace quillby
