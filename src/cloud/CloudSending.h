#pragma once

#include "cloud/CloudAsking.h"
#include "cloud/CloudNoteSource.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quillby {

// What a send pass did; sizes in bytes.
struct SendTally {
    int64_t sent = 0;
    int64_t deleted = 0;
    int64_t failed = 0;
    // Attachments left out of the cloud for lack of room.
    int64_t left = 0;
    int64_t used = 0;
    int64_t limit = 0;
    bool operator==(const SendTally&) const = default;
};

// One cycle's sending of the chosen notes. Both operations run wholly on the thread they start on, which
// must run an event loop and must not be the main thread: the catch and the re-reads block it, the
// requests leave from it one at a time, and only the two operations handed to the pass hop to the main
// queue. The record, its source and its client must outlive the tasks.
struct CloudSending {
    const CloudNoteSource& source;
    CloudAsking& cloud;

    // Deletes from the cloud what the choice no longer sends, then, with `sendNotes`, sends every chosen
    // note that the cloud lacks or holds out of date, then those whose attachments wait for room.
    // `stillChosen` and `showSending` run on the main queue. Throws the first error that ends the pass.
    QCoro::Task<SendTally> sendPass(QStringList sync, QStringList exclude, QString token, bool sendNotes,
                                    std::function<bool(const CaughtNote&)> stillChosen,
                                    std::function<void(int64_t done, int64_t of)> showSending) const;

    // Reads the note again, uploads what attachments the cloud lacks as far as there is room, and stores
    // the note with its mark, or "waiting:" and its mark when an attachment did not fit. The service's
    // refusal with a message and an unreadable attachment file count the note `failed`; every other error is
    // thrown.
    QCoro::Task<> sendNote(CaughtNote note, std::optional<CloudHeld> held, QString token,
                           SendTally& tally) const;

private:
    // Asks the main queue whether the note is still chosen, and sends it when it is.
    QCoro::Task<> sendIfChosen(CaughtNote note, std::optional<CloudHeld> held, QString token,
                               SendTally& tally, std::function<bool(const CaughtNote&)> stillChosen) const;
    QCoro::Task<> storeNote(CaughtNote note, std::optional<CloudHeld> held, QString token,
                            SendTally& tally) const;
};

// The mark a note with attachments left out is stored with.
inline const QString waitingPrefix = QStringLiteral("waiting:");

} // namespace quillby
