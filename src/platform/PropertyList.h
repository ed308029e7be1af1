#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace quillby {

// Reads a property list file, XML or binary, as Qt values: dictionaries as QVariantMap, arrays as
// QVariantList, strings as QString, booleans, integers as quint64, reals as double, data as QByteArray and
// dates as QDateTime in UTC. Absent when the file cannot be read or holds no property list.
std::optional<QVariant> readPropertyList(const QString& path);

} // namespace quillby
