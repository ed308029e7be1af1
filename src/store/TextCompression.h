#pragma once

#include <QByteArray>
#include <QString>

namespace quillby {

// Errors of zlib, as PlatformError's domain.
inline const QString zlibDomain = QStringLiteral("zlib");

// A version's text as stored: its UTF-8 bytes as raw DEFLATE (no header, no checksum); an empty text
// stays an empty buffer. Throws PlatformError.
QByteArray compressText(const QString& text);

// The inverse of compressText; invalid UTF-8 becomes U+FFFD. Throws PlatformError when the bytes are not
// one complete raw DEFLATE stream.
QString decompressText(const QByteArray& bytes);

} // namespace quillby
