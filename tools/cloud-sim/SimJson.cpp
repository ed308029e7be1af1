/*
 * Builds and reads the JSON bodies of the service, and makes its random codes, tokens and page
 * ids.
 */
#include "SimJson.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace quillby::sim::detail {

QByteArray jsonBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray detailBody(const QString& detail) {
    return jsonBytes(QJsonObject{{QStringLiteral("detail"), detail}});
}

// An array or broken JSON gives nullopt, while "{}" gives an empty object.
std::optional<QJsonObject> objectOf(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Each digit is drawn by itself, so a code may start with 0 and must stay a string.
QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return digits;
}

// Gives two characters for each byte, so 16 bytes make 32.
QString randomHex(int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    for (char& byte : random)
        byte = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

} // namespace quillby::sim::detail
