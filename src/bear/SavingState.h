#pragma once

#include "bear/BearAccess.h"
#include "platform/Failure.h"
#include "platform/Time.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quillby {

// Why a save pass ended early.
class SavingStop : public Failure {
public:
    enum class Kind { historyUnwritable, bearUnreadable, diskFull };

    // Opening, reading or writing the history failed for any reason but lack of space.
    static SavingStop historyUnwritable(QString message) {
        return SavingStop(Kind::historyUnwritable, std::move(message));
    }
    // Opening or reading Bear's database failed.
    static SavingStop bearUnreadable(QString message) {
        return SavingStop(Kind::bearUnreadable, std::move(message));
    }
    // Too little free space for the history, or a history error that said so.
    static SavingStop diskFull() { return SavingStop(Kind::diskFull, {}); }

    Kind kind;
    // SQLite's own message, or the error's description; empty for diskFull.
    QString message;

    QString description() const override {
        return kind == Kind::diskFull ? QStringLiteral("The disk is full.") : message;
    }
    bool operator==(const SavingStop& other) const { return kind == other.kind && message == other.message; }

private:
    SavingStop(Kind kind, QString message) : kind(kind), message(std::move(message)) {}
};

// Where saving stands, as the Saver publishes it.
class SavingState {
public:
    enum class Kind { cannotReadBear, firstSave, saving, stopped, checking };

    // The pass's access check did not answer ready.
    static SavingState cannotReadBear(BearAccess access) {
        SavingState state(Kind::cannotReadBear);
        state.access = std::move(access);
        return state;
    }
    // `saved`: notes the history holds as present in Bear; `of`: Bear's notes not permanently deleted.
    static SavingState firstSave(int64_t saved, int64_t of) {
        SavingState state(Kind::firstSave);
        state.saved = saved;
        state.of = of;
        return state;
    }
    // The history is level with Bear as of `asOf`; `heldBack` notes were held back for their locks.
    static SavingState saving(Seconds asOf, int64_t heldBack) {
        SavingState state(Kind::saving);
        state.asOf = asOf;
        state.heldBack = heldBack;
        return state;
    }
    static SavingState stopped(SavingStop stop) {
        SavingState state(Kind::stopped);
        state.stop = std::move(stop);
        return state;
    }
    static SavingState checking() { return SavingState(Kind::checking); }
    SavingState() : SavingState(Kind::checking) {}

    Kind kind;
    std::optional<BearAccess> access;
    int64_t saved = 0;
    int64_t of = 0;
    Seconds asOf = 0;
    int64_t heldBack = 0;
    std::optional<SavingStop> stop;

    bool is(Kind other) const { return kind == other; }
    // Same case and equal payloads, times compared exactly; the fields of other cases keep their defaults.
    bool operator==(const SavingState&) const = default;

private:
    explicit SavingState(Kind kind) : kind(kind) {}
};

} // namespace quillby
