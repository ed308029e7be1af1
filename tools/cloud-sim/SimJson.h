#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Small JSON and random helpers shared by the simulated service's sources.

namespace quillby::sim::detail {

QByteArray jsonBytes(const QJsonObject& object);
// A JSON refusal {"detail": detail}.
QByteArray detailBody(const QString& detail);
std::optional<QJsonObject> objectOf(const QByteArray& body);
QString randomDigits(int count);
QString randomHex(int bytes);

} // namespace quillby::sim::detail
