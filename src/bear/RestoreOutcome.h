#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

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
struct RestoreOutcome {
    struct Restored {
        int64_t replaced = 0;
        QStringList notBack;
        bool operator==(const Restored&) const = default;
    };
    struct PutBackDone {
        PutBack putBack;
        bool operator==(const PutBackDone&) const = default;
    };
    struct Failed {
        RestoreFailure failure;
        bool operator==(const Failed&) const = default;
    };
    struct AlreadySo {
        bool operator==(const AlreadySo&) const = default;
    };
    struct LockedCopyAdded {
        bool operator==(const LockedCopyAdded&) const = default;
    };
    struct AlreadyInBear {
        bool operator==(const AlreadyInBear&) const = default;
    };

    std::variant<Restored, PutBackDone, Failed, AlreadySo, LockedCopyAdded, AlreadyInBear> value;

    static RestoreOutcome restored(int64_t replaced, QStringList notBack) {
        return {Restored{replaced, std::move(notBack)}};
    }
    static RestoreOutcome putBack(PutBack record) { return {PutBackDone{std::move(record)}}; }
    static RestoreOutcome failed(RestoreFailure failure) { return {Failed{std::move(failure)}}; }
    static RestoreOutcome alreadySo() { return {AlreadySo{}}; }
    static RestoreOutcome lockedCopyAdded() { return {LockedCopyAdded{}}; }
    static RestoreOutcome alreadyInBear() { return {AlreadyInBear{}}; }

    template <typename Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const RestoreOutcome&) const = default;
};

} // namespace quillby
