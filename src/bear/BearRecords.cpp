#include "BearRecords.h"

#include "platform/Sha256.h"

namespace quillby {

QString hexDigits(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex());
}

QString markDigest(const QString& text) {
    return hexDigits(Sha256::hash(text.toUtf8()));
}

} // namespace quillby
