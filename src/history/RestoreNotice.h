#pragma once

#include "bear/RestoreOutcome.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>

namespace quillby {

// The full sentence of a failure: the prefix ("Not restored.", "Not put back.") and what went wrong.
QString message(const RestoreFailure& failure, const QString& prefix);

// " One attachment could not be put back: a.png." or with the count; empty for no names.
QString attachmentTail(const QStringList& names);

// What the history page's notice bar says after a restore, a put back or an undo.
struct RestoreNotice {
    struct Restored {
        QString moment;   // the day and time of the restored version
        int64_t undo = 0; // the version that Undo restores
        QStringList notBack;
        bool operator==(const Restored&) const = default;
    };
    struct PutBackDone {
        PutBack putBack;
        QString moment;
        bool operator==(const PutBackDone&) const = default;
    };
    struct Failed {
        QString text; // the complete sentence
        bool operator==(const Failed&) const = default;
    };
    struct Undone {
        bool operator==(const Undone&) const = default;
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

    std::variant<Restored, PutBackDone, Failed, Undone, AlreadySo, LockedCopyAdded, AlreadyInBear> value;

    static RestoreNotice restored(QString moment, int64_t undo, QStringList notBack) {
        return {Restored{std::move(moment), undo, std::move(notBack)}};
    }
    static RestoreNotice putBack(PutBack record, QString moment) {
        return {PutBackDone{std::move(record), std::move(moment)}};
    }
    static RestoreNotice failed(QString text) { return {Failed{std::move(text)}}; }
    static RestoreNotice undone() { return {Undone{}}; }
    static RestoreNotice alreadySo() { return {AlreadySo{}}; }
    static RestoreNotice lockedCopyAdded() { return {LockedCopyAdded{}}; }
    static RestoreNotice alreadyInBear() { return {AlreadyInBear{}}; }

    template <typename Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The notice bar's text.
    QString message() const;

    bool operator==(const RestoreNotice&) const = default;
};

} // namespace quillby
