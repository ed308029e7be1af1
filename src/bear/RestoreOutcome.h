#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quillby {

// Why a restore or put back did nothing, or could not confirm what it did.
struct RestoreFailure {
    enum class Kind {
        bearSaid,
        historyUnreadable,
        bearMissing,
        noAnswer,
        noteGone,
        noteLocked,
        changing,
        notSaved,
        notConfirmed,
        lockedCopyNotSeen,
        // The locked version holds no encrypted content to give back to Bear.
        lockedCopyEmpty,
    };

    Kind kind;
    // Bear's message for bearSaid, the history's problem for historyUnreadable; empty otherwise.
    QString text;

    static RestoreFailure bearSaid(QString message) { return {Kind::bearSaid, std::move(message)}; }
    static RestoreFailure historyUnreadable(QString message) {
        return {Kind::historyUnreadable, std::move(message)};
    }
    static RestoreFailure of(Kind kind) { return {kind, QString()}; }

    bool operator==(const RestoreFailure&) const = default;
};

// What came of putting a note back into Bear.
struct PutBack {
    QString noteID;
    bool asNewNote = false;
    bool locked = false;
    QStringList notBack;
    bool lockedCopyBeside = false;
    std::optional<RestoreFailure> versionProblem;
    bool operator==(const PutBack&) const = default;
};

// What came of a restore or a put back.
class RestoreOutcome {
public:
    enum class Kind { restored, putBack, failed, alreadySo, lockedCopyAdded, alreadyInBear };

    // `replaced`: the version that was newest before, which an Undo restores; `notBack`: the names of
    // attachments that could not be put back.
    static RestoreOutcome restored(int64_t replaced, QStringList notBack) {
        RestoreOutcome outcome(Kind::restored);
        outcome.replaced = replaced;
        outcome.notBack = std::move(notBack);
        return outcome;
    }
    static RestoreOutcome putBack(PutBack record) {
        RestoreOutcome outcome(Kind::putBack);
        outcome.back = std::move(record);
        return outcome;
    }
    static RestoreOutcome failed(RestoreFailure failure) {
        RestoreOutcome outcome(Kind::failed);
        outcome.failure = std::move(failure);
        return outcome;
    }
    static RestoreOutcome failed(RestoreFailure::Kind kind) { return failed(RestoreFailure::of(kind)); }
    static RestoreOutcome alreadySo() { return RestoreOutcome(Kind::alreadySo); }
    static RestoreOutcome lockedCopyAdded() { return RestoreOutcome(Kind::lockedCopyAdded); }
    static RestoreOutcome alreadyInBear() { return RestoreOutcome(Kind::alreadyInBear); }

    Kind kind;
    int64_t replaced = 0;
    QStringList notBack;
    PutBack back;
    RestoreFailure failure = {};

    bool is(Kind other) const { return kind == other; }
    // Same case and equal data; the fields of other cases always hold their defaults.
    bool operator==(const RestoreOutcome&) const = default;

private:
    explicit RestoreOutcome(Kind kind) : kind(kind) {}
};

} // namespace quillby
