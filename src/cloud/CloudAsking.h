#pragma once

#include "CloudChoice.h"
#include "CloudRecords.h"
#include "CloudRefusal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quillby {

// The requests of the cloud service. Every operation is awaited and throws CloudRefusal; all but the two
// sign-in requests take the sign-in token. Arguments are taken by value, since they must outlive the
// caller's expression while the request is out. Awaited on the thread that calls; calls may overlap.
class CloudAsking {
public:
    virtual ~CloudAsking() = default;

    // Asks the service to mail a sign-in code.
    virtual QCoro::Task<> sendCode(QString email) = 0;
    virtual QCoro::Task<CloudPass> signIn(QString email, QString code, QString device) = 0;
    virtual QCoro::Task<CloudHolding> fetchNotes(QString token) = 0;
    virtual QCoro::Task<> putNote(CloudNote note, QString noteID, QString token) = 0;
    // The attachment's bytes go as they are.
    virtual QCoro::Task<> putFile(QByteArray bytes, QString fileID, QString noteID, QString token) = 0;
    virtual QCoro::Task<> deleteNote(QString noteID, QString token) = 0;
    // In the service's order.
    virtual QCoro::Task<QList<CloudChange>> fetchChanges(QString token) = 0;
    virtual QCoro::Task<> putTagLists(CloudChoice choice, QString token) = 0;
    virtual QCoro::Task<> markDone(qint64 changeID, QString token) = 0;
    // None when the account has no subscription.
    virtual QCoro::Task<std::optional<CloudSubscription>> fetchSubscription(QString token) = 0;
    // The address of the payment page.
    virtual QCoro::Task<QUrl> subscribe(CloudPlan plan, QString token) = 0;
    // The address of the subscription page.
    virtual QCoro::Task<QUrl> manageSubscription(QString token) = 0;
    virtual QCoro::Task<> deleteCloudCopy(QString token) = 0;
    virtual QCoro::Task<> deleteAccount(QString token) = 0;
};

} // namespace quillby
