/*
 * Turns the cloud page's values into finished English sentences, page addresses and one HTML
 * fragment. Each function works from its arguments alone and keeps nothing between calls, so they
 * can be called in whatever order suits. Counts, sizes and dates go through shared formatting
 * helpers, while the words around them are fixed English. A line that may not apply comes back as
 * nullopt instead of an empty string.
 */
#include "cloud/CloudPageText.h"

#include "cloud/CloudFormats.h"

#include <algorithm>

namespace quillby {

QString cloudHeadline(int64_t caught, bool active, const QLocale& locale) {
    if (caught <= 0)
        return QStringLiteral("No notes sync yet");
    // One is spelled out apart from the plural because the verb changes with the noun: "1 note
    // syncs", but "2 notes sync".
    if (caught == 1)
        return active ? QStringLiteral("1 note syncs to the cloud")
                      : QStringLiteral("1 note will sync to the cloud");
    return countText(caught, locale) + (active ? QStringLiteral(" notes sync to the cloud")
                                               : QStringLiteral(" notes will sync to the cloud"));
}

QString cloudSendingLine(std::optional<SendingProgress> sending, bool caughtEmpty, const QLocale& locale) {
    // `done` counts the notes already finished, so the one under way is done + 1: 0 of 3 reads
    // "Sending 1 of 3". Progress with `done` equal to `of`, such as the 3 and 3 that sendPass
    // reports at its end, would read "Sending 4 of 3", so it must become nullopt before it gets
    // here.
    if (sending)
        return QStringLiteral("Sending ") + countText(sending->done + 1, locale) + QStringLiteral(" of ") +
               countText(sending->of, locale);
    return caughtEmpty ? QStringLiteral("All your notes stay on this computer until you pick a tag.")
                       : QStringLiteral("All other notes stay on this computer.");
}

std::optional<QString> cloudStorageLine(bool active, int64_t waiting, std::optional<int64_t> limit,
                                        const QLocale& locale) {
    // The sentence names the limit, so an unknown one gives no line; this test also guards the
    // dereference below.
    if (!active || waiting <= 0 || !limit)
        return std::nullopt;
    const QString full =
        QStringLiteral("Your ") + byteAmount(*limit, locale) + QStringLiteral(" of cloud storage is full. ");
    if (waiting == 1)
        return full + QStringLiteral("1 attachment stays on this computer.");
    return full + countText(waiting, locale) + QStringLiteral(" attachments stay on this computer.");
}

std::optional<QString> cloudTooLargeLine(int64_t tooLarge, const QLocale& locale) {
    if (tooLarge <= 0)
        return std::nullopt;
    // The 100 MB in both sentences is written out by hand and has to change together with
    // attachmentCap. A file of exactly 100,000,000 bytes is not over it.
    if (tooLarge == 1)
        return QStringLiteral("1 attachment is over 100 MB and stays on this computer.");
    return countText(tooLarge, locale) +
           QStringLiteral(" attachments are over 100 MB and stay on this computer.");
}

std::optional<Seconds> cloudDeletionDate(const std::optional<CloudSubscription>& subscription) {
    // An active subscription gives no date even when deletedOn is set.
    if (!subscription || subscription->active)
        return std::nullopt;
    return subscription->deletedOn;
}

QString cloudAccountWarning(bool active) {
    const QString rest =
        QStringLiteral("Your notes stay in Bear and your history stays on this computer. This can't be "
                       "undone.");
    if (active)
        return QStringLiteral(
                   "This stops your subscription with no refund, and deletes your cloud copy, your "
                   "account and your email address. ") +
               rest;
    return QStringLiteral("This deletes your cloud copy, your account and your email address. ") + rest;
}

QString cloudRenewalLine(const CloudSubscription& subscription, const Calendar& calendar) {
    return (subscription.endsThen ? QStringLiteral("Your subscription ends on ")
                                  : QStringLiteral("Your subscription renews on ")) +
           longDateText(subscription.paidUntil, calendar) + u'.';
}

QString cloudUsageLine(int64_t used, int64_t limit, const QLocale& locale) {
    return byteAmount(std::min(used, limit), locale) + QStringLiteral(" of ") + byteAmount(limit, locale) +
           QStringLiteral(" used.");
}

QString cloudEndedLine(Seconds deletedOn, const Calendar& calendar) {
    return QStringLiteral(
               "Your notes are still in Bear. AIs can't reach them now. Quillby deletes its cloud copy "
               "on ") +
           longDateText(deletedOn, calendar) + u'.';
}

QUrl cloudPageAddress(const QUrl& base, const QString& page) {
    QUrl address = base;
    QString path = base.path();
    // The slash is added only when missing: "/a" and "/a/" both give "/a/terms", and an empty path
    // gives "/terms".
    if (!path.endsWith(u'/'))
        path += u'/';
    address.setPath(path + page);
    return address;
}

QString cloudTermsHtml(const QUrl& base, const QColor& link) {
    const auto anchor = [&](const QString& page, const QString& label) {
        // One arg call fills all three places in a single pass. Chained calls would take a "%20"
        // in the encoded address for another placeholder.
        return QStringLiteral("<a style=\"color: %1; text-decoration: none;\" href=\"%2\">%3</a>")
            .arg(link.name(), cloudPageAddress(base, page).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                 label.toHtmlEscaped());
    };
    return QStringLiteral("By subscribing you agree to the ").toHtmlEscaped() +
           anchor(QStringLiteral("terms"), QStringLiteral("Terms")) + QStringLiteral(" and ") +
           anchor(QStringLiteral("privacy"), QStringLiteral("Privacy policy")) + u'.';
}

} // namespace quillby
