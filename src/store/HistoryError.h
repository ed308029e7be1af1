#pragma once

#include "platform/Failure.h"

#include <cstdint>

namespace quillby {

// The history store's own error: the file was written by a newer schema.
class HistoryError : public Failure {
public:
    enum class Kind { newerFile };

    static HistoryError newerFile(int64_t version) { return HistoryError(Kind::newerFile, version); }

    Kind kind;
    int64_t version;

    QString description() const override;
    bool operator==(const HistoryError& other) const {
        return kind == other.kind && version == other.version;
    }

private:
    HistoryError(Kind kind, int64_t version) : kind(kind), version(version) {}
};

} // namespace quillby
