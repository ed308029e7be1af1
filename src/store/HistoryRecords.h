#pragma once

#include "bear/BearRecords.h"
#include "platform/Time.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillby {

// One saved version without its content.
struct VersionSummary {
    int64_t id = 0;
    QString noteID;
    Seconds changed = 0;
    Seconds saved = 0;
    QString title;
    bool locked = false;
    std::optional<QString> changedBy;
    bool operator==(const VersionSummary&) const = default;
};

// One note of the history.
struct NoteSummary {
    QString id;
    QString title;
    bool locked = false;
    bool trashed = false;
    std::optional<Seconds> gone;
    int64_t versions = 0;
    std::optional<Seconds> lastChanged;
    bool operator==(const NoteSummary&) const = default;
};

// One attachment of a saved version.
struct SavedAttachment {
    QString bearFileID;
    QString filename;
    int64_t size = 0;
    // The stored copy's path; absent when the version has no copy of it. Whether it exists is not tested.
    std::optional<QString> file;
    std::optional<QByteArray> lockedData;
    std::optional<QString> lockedKeyID;
    bool operator==(const SavedAttachment&) const = default;
};

// One saved version with everything needed to show or restore it.
struct VersionContent {
    VersionSummary version;
    std::optional<QString> text;
    std::optional<LockedCopy> locked;
    std::vector<SavedAttachment> attachments;
    std::optional<QString> device;
    bool operator==(const VersionContent&) const = default;
};

// Which notes a title search covers.
enum class NotePlace { inBear, noLongerInBear };

} // namespace quillby
