#pragma once

#include "cloud/CloudRecords.h"
#include "ui/DateLabels.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace quillby {

// The sentences of the signed-in cloud page and its blocks, from the cloud model's values. Pure; any thread.

// "No notes sync yet", or how many notes sync (with an active subscription) or will sync.
QString cloudHeadline(int64_t caught, bool active, const QLocale& locale = QLocale());

struct SendingProgress {
    int64_t done = 0;
    int64_t of = 0;
};
// "Sending 1 of 3" while a send pass goes through its notes, else what stays on this computer.
QString cloudSendingLine(std::optional<SendingProgress> sending, bool caughtEmpty,
                         const QLocale& locale = QLocale());

// That the storage is full, only with an active subscription, attachments waiting and a known limit.
std::optional<QString> cloudStorageLine(bool active, int64_t waiting, std::optional<int64_t> limit,
                                        const QLocale& locale = QLocale());

// How many attachments are too large to send, when any are.
std::optional<QString> cloudTooLargeLine(int64_t tooLarge, const QLocale& locale = QLocale());

// The day the cloud copy goes, of a subscription that ended.
std::optional<Seconds> cloudDeletionDate(const std::optional<CloudSubscription>& subscription);

// The message of the dialog that deletes the account.
QString cloudAccountWarning(bool active);

// "Your subscription renews on …." or "… ends on …."
QString cloudRenewalLine(const CloudSubscription& subscription, const Calendar& calendar);
// The smaller of used and limit, " of ", the limit, " used."
QString cloudUsageLine(int64_t used, int64_t limit, const QLocale& locale = QLocale());
QString cloudEndedLine(Seconds deletedOn, const Calendar& calendar);

// A page under the service's base address: "mcp" (the connector an AI is given), "terms", "privacy".
QUrl cloudPageAddress(const QUrl& base, const QString& page);

// The one rich text of the pages: the terms line with its two links in the link colour, every other piece
// escaped.
QString cloudTermsHtml(const QUrl& base, const QColor& link);

} // namespace quillby
