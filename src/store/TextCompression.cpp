/*
 * Converts text to raw DEFLATE and back through zlib's streaming calls. Both directions use the
 * same two loops: the outer one feeds the input in pieces that fit zlib's counter, the inner one
 * drains the output through a fixed buffer until a call leaves room in it. Small guards free
 * zlib's state on every exit, including a throw. An empty buffer stands for an empty text both
 * ways and does not reach zlib.
 */
#include "TextCompression.h"

#include "platform/PlatformError.h"

#include <algorithm>
#include <zlib.h>

namespace quillby {

namespace {

// Raw DEFLATE: negative window bits mean no zlib header and no checksum.
constexpr int rawWindowBits = -15;
constexpr qsizetype chunkSize = 64 * 1024;
// zlib counts in uInt; larger inputs are fed in pieces.
constexpr qsizetype maxPiece = qsizetype(1) << 30;

// Prefers the stream's own message and falls back to zlib's general text for the code, giving for
// example "The text could not be compressed (stream error)."
PlatformError zlibError(int code, const z_stream& stream, const QString& what) {
    const QString detail = stream.msg ? QString::fromLatin1(stream.msg) : QString::fromLatin1(zError(code));
    return PlatformError(zlibDomain, code, QStringLiteral("%1 (%2).").arg(what, detail));
}

// The zeroed stream selects zlib's default allocators and has no state yet, so ending it after a
// failed initialisation does no harm.
struct Deflater {
    z_stream stream{};
    ~Deflater() { deflateEnd(&stream); }
};

struct Inflater {
    z_stream stream{};
    ~Inflater() { inflateEnd(&stream); }
};

} // namespace

QByteArray compressText(const QString& text) {
    const QByteArray input = text.toUtf8();
    if (input.isEmpty())
        return {};
    const QString failed = QStringLiteral("The text could not be compressed");
    Deflater deflater;
    z_stream& stream = deflater.stream;
    int result =
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        throw zlibError(result, stream, failed);

    QByteArray output;
    char buffer[chunkSize];
    qsizetype offset = 0;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const qsizetype piece = std::min(input.size() - offset, maxPiece);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData() + offset));
        stream.avail_in = uInt(piece);
        offset += piece;
        // Z_FINISH goes with the last piece alone: 2.5 GiB is fed as 1, 1 and 0.5 GiB, and only
        // the third call sequence ends the stream.
        flush = offset == input.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = uInt(chunkSize);
            result = deflate(&stream, flush);
            // Z_BUF_ERROR is let through, as it only says that no progress was possible, which can
            // happen when the previous round filled the buffer exactly.
            if (result == Z_STREAM_ERROR)
                throw zlibError(result, stream, failed);
            // What was written is the buffer size less the room left: 65,536 - 60,000 gives 5,536
            // bytes.
            output.append(buffer, chunkSize - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    if (result != Z_STREAM_END)
        throw zlibError(result, stream, failed);
    return output;
}

QString decompressText(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    const QString failed = QStringLiteral("The saved text could not be decompressed");
    Inflater inflater;
    z_stream& stream = inflater.stream;
    int result = inflateInit2(&stream, rawWindowBits);
    if (result != Z_OK)
        throw zlibError(result, stream, failed);

    QByteArray output;
    char buffer[chunkSize];
    qsizetype offset = 0;
    // Stops at the end of the stream even if input remains, leaving the surplus for the check
    // after the loop.
    while (result != Z_STREAM_END && offset < bytes.size()) {
        const qsizetype piece = std::min(bytes.size() - offset, maxPiece);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + offset));
        stream.avail_in = uInt(piece);
        offset += piece;
        // Every round either fills the buffer or consumes all input, so a bad stream cannot spin here.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = uInt(chunkSize);
            result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is not listed because it just asks for more input. Z_NEED_DICT is a
            // status and not an error code, so it is reported as bad data.
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
                result == Z_STREAM_ERROR)
                throw zlibError(result == Z_NEED_DICT ? Z_DATA_ERROR : result, stream, failed);
            output.append(buffer, chunkSize - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 && result != Z_STREAM_END);
    }
    // The input ran out before the stream's end mark, as with a truncated buffer.
    if (result != Z_STREAM_END)
        throw PlatformError(zlibDomain, Z_DATA_ERROR,
                            failed + QStringLiteral(" (the stream is incomplete)."));
    // Surplus may sit in the current piece or in pieces not yet fed. A 100-byte stream followed by
    // 3 more bytes leaves avail_in at 3.
    if (stream.avail_in != 0 || offset < bytes.size())
        throw PlatformError(zlibDomain, Z_DATA_ERROR, failed + QStringLiteral(" (bytes follow its end)."));
    return QString::fromUtf8(output);
}

} // namespace quillby
