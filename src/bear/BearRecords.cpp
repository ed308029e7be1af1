/*
 * Hashes text and ready-made UTF-8 through one path, so equal content gets equal marks.
 */
#include "BearRecords.h"

#include "platform/Sha256.h"

namespace quillby {

QString hexDigits(const QByteArray& digest) {
    // Hex digits are ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(digest.toHex());
}

QString markDigest(const QString& text) {
    return utf8MarkDigest(text.toUtf8());
}

QString utf8MarkDigest(QByteArrayView utf8) {
    return hexDigits(Sha256::hash(utf8));
}

} // namespace quillby
