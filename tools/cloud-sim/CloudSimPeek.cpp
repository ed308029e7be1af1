#include "CloudSim.h"
#include "SimJson.h"

#include <QDateTime>
#include <QJsonArray>

// What a person trying the service by hand needs: taking a payment, and a listing of what an account holds.

namespace quillby::sim {

using namespace detail;

void CloudSim::takePayment(const QString& plan, const QString& email) {
    const double days = plan == QLatin1String("yearly") ? 365 : 30;
    account(email).subscription =
        SimSubscription{true, double(QDateTime::currentSecsSinceEpoch()) + days * 86400, false, std::nullopt};
}

CloudSim::Answer CloudSim::heldNotes(const QString& email) const {
    const Account* found = findAccount(email);
    if (!found)
        return Answer{404, detailBody(QStringLiteral("There is no account for that address."))};
    QJsonArray list;
    for (const auto& [id, note] : found->notes) {
        if (!note.body)
            continue;
        QJsonArray files;
        for (const QJsonValue& file : note.body->value(QStringLiteral("files")).toArray()) {
            const QString fileID = file.toObject().value(QStringLiteral("id")).toString();
            const auto held = note.files.find(fileID);
            QJsonObject entry{{QStringLiteral("id"), fileID},
                              {QStringLiteral("name"), file.toObject().value(QStringLiteral("name"))}};
            // A file the note names but whose bytes have not arrived (yet) has no size.
            if (held != note.files.end())
                entry.insert(QStringLiteral("size"), qint64(held->second.size()));
            files.append(entry);
        }
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("title"), note.body->value(QStringLiteral("title"))},
                                {QStringLiteral("tags"), note.body->value(QStringLiteral("tags"))},
                                {QStringLiteral("files"), files}});
    }
    return Answer{200, jsonBytes({{QStringLiteral("notes"), list}})};
}

} // namespace quillby::sim
