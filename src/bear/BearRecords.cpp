#include "BearRecords.h"

#include <QCryptographicHash>

namespace quillby {

QString hexDigits(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex());
}

QString markDigest(const QString& text) {
    return hexDigits(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace quillby
