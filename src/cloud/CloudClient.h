#pragma once

#include "CloudAsking.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>

namespace quillby {

// How a CloudClient reaches the service; tests shorten the time-outs and the cap and bring their own
// certificates.
struct CloudSetup {
    // Scheme and host (and port) only. Only https is taken, or http to a loopback IP literal.
    QUrl base;
    // Longest silence within one exchange.
    std::chrono::milliseconds idleTimeout{30'000};
    std::chrono::milliseconds uploadIdleTimeout{600'000};
    // Longest time for one whole exchange, however steadily the bytes come.
    std::chrono::milliseconds deadline{30'000};
    std::chrono::milliseconds uploadDeadline{600'000};
    // A longer answer, whatever its status, is cut off as it arrives, and no more of it is held.
    qint64 answerCap = 64 * 1024 * 1024;
    // Certificate authorities to trust; empty: the system's.
    QList<QSslCertificate> trusted;
};

class CurlTransport;

// The client of the cloud service. Immutable: keeps nothing between requests but the idle connections of its
// transport, and logs nothing. Any thread with a running event loop may call it; the requests run on the
// transport's thread.
class CloudClient : public CloudAsking {
public:
    explicit CloudClient(CloudSetup setup);

    static inline const QString insecureText =
        QStringLiteral("The cloud's address is not a secure one, so nothing was sent.");
    static inline const QString badIDText =
        QStringLiteral("A note or attachment id cannot be sent to the cloud.");

    QCoro::Task<> sendCode(QString email) override;
    QCoro::Task<CloudPass> signIn(QString email, QString code, QString device) override;
    QCoro::Task<CloudHolding> fetchNotes(QString token) override;
    QCoro::Task<> putNote(CloudNote note, QString noteID, QString token) override;
    QCoro::Task<> putFile(QByteArray bytes, QString fileID, QString noteID, QString token) override;
    QCoro::Task<> deleteNote(QString noteID, QString token) override;
    QCoro::Task<QList<CloudChange>> fetchChanges(QString token) override;
    QCoro::Task<> putTagLists(CloudChoice choice, QString token) override;
    QCoro::Task<> markDone(qint64 changeID, QString token) override;
    QCoro::Task<std::optional<CloudSubscription>> fetchSubscription(QString token) override;
    QCoro::Task<QUrl> subscribe(CloudPlan plan, QString token) override;
    QCoro::Task<QUrl> manageSubscription(QString token) override;
    QCoro::Task<> deleteCloudCopy(QString token) override;
    QCoro::Task<> deleteAccount(QString token) override;

    const CloudSetup setup;

private:
    // One piece of a request path: a fixed word, or an id that is encoded as one segment.
    struct Segment {
        QString text;
        bool id = false;
    };

    struct Exchange {
        const char* method = "GET";
        QList<Segment> path = {};
        std::optional<QByteArray> body = std::nullopt;
        QByteArray contentType = {};
        // Absent for the two sign-in requests.
        std::optional<QString> token = std::nullopt;
        bool upload = false;
        // Whether a 2xx answer's body is read.
        bool answer = false;
        // Must not go out twice (a sign-in code mailed twice, a code spent twice, a second payment page).
        bool once = false;
    };

    QUrl address(const QList<Segment>& path) const;
    // Sends the request and answers the body of a 2xx answer; every other outcome throws.
    QCoro::Task<QByteArray> exchange(Exchange exchange) const;
    // A flat JSON object of texts, posted without a token.
    QCoro::Task<QByteArray> postFields(Exchange request, QJsonObject fields) const;
    static Exchange tokenRequest(const char* method, QList<Segment> path, const QString& token);
    static Exchange jsonRequest(const char* method, QList<Segment> path, QByteArray body,
                                const QString& token);

    // The authorities of `setup.trusted`, in PEM.
    const QByteArray trustedPEM;
    const std::shared_ptr<CurlTransport> transport;
};

} // namespace quillby
