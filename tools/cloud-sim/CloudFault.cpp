/*
 * Builds the faults a CloudSim can be given, carries them to JSON and back, and looks up headers
 * of logged requests. Each factory starts from a default CloudFault and sets only what its kind
 * uses, leaving `once` false for the caller to change.
 */
#include "CloudSim.h"
#include "SimJson.h"

#include <iterator>

namespace quillby::sim {

using detail::detailBody;

CloudFault CloudFault::answer(int status, QByteArray body) {
    CloudFault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

// An ordinary answer fault with a prepared body, so json() gives its kind as "answer".
CloudFault CloudFault::refusal(int status, const QString& detail) {
    return answer(status, detailBody(detail));
}

CloudFault CloudFault::redirect(const QString& location, int status) {
    CloudFault fault;
    fault.kind = Kind::redirect;
    fault.status = status;
    fault.location = location;
    return fault;
}

CloudFault CloudFault::huge(qint64 size, int status) {
    CloudFault fault;
    fault.kind = Kind::huge;
    fault.status = status;
    fault.size = size;
    return fault;
}

CloudFault CloudFault::silence(double seconds) {
    CloudFault fault;
    fault.kind = Kind::silence;
    fault.seconds = seconds;
    return fault;
}

CloudFault CloudFault::trickle(int pieces, double secondsApart) {
    CloudFault fault;
    fault.kind = Kind::trickle;
    fault.pieces = pieces;
    fault.seconds = secondsApart;
    return fault;
}

CloudFault CloudFault::cut() {
    CloudFault fault;
    fault.kind = Kind::cut;
    return fault;
}

namespace {
// In the order of CloudFault::Kind: json() uses the enumerator as an index and fromJSON() turns
// the index back into one, so a new kind needs its name at the same place.
const char* const kindNames[] = {"answer", "redirect", "huge", "silence", "trickle", "cut"};
} // namespace

QJsonObject CloudFault::json() const {
    return {{QStringLiteral("kind"), QString::fromLatin1(kindNames[int(kind)])},
            {QStringLiteral("status"), status},
            {QStringLiteral("body"), QString::fromUtf8(body)},
            {QStringLiteral("location"), location},
            {QStringLiteral("size"), size},
            {QStringLiteral("seconds"), seconds},
            {QStringLiteral("pieces"), pieces},
            {QStringLiteral("once"), once}};
}

CloudFault CloudFault::fromJSON(const QJsonObject& object) {
    CloudFault fault;
    // A missing or unknown kind leaves the default, so {"status": 503} reads as an answer with
    // status 503 and an empty body.
    const QString kind = object.value(QStringLiteral("kind")).toString(QStringLiteral("answer"));
    for (int i = 0; i < int(std::size(kindNames)); ++i)
        if (kind == QLatin1String(kindNames[i]))
            fault.kind = Kind(i);
    fault.status = object.value(QStringLiteral("status")).toInt(200);
    // The body travels as text, so bytes that are not valid UTF-8 do not survive json() and back.
    fault.body = object.value(QStringLiteral("body")).toString().toUtf8();
    fault.location = object.value(QStringLiteral("location")).toString();
    fault.size = object.value(QStringLiteral("size")).toInteger();
    fault.seconds = object.value(QStringLiteral("seconds")).toDouble();
    fault.pieces = object.value(QStringLiteral("pieces")).toInt(1);
    fault.once = object.value(QStringLiteral("once")).toBool();
    return fault;
}

std::optional<QString> LoggedRequest::header(const QString& name) const {
    // The names are stored in lower case, hence the conversion. For a header sent several times,
    // one of its values is returned.
    const auto found = headers.find(name.toLower());
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

} // namespace quillby::sim
