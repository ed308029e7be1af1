#include "HttpAnswerReading.h"

#include <algorithm>

namespace quillby {

namespace {

bool isDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The comma-separated items of a field value, trimmed, empty ones left out.
QList<QByteArrayView> items(QByteArrayView value) {
    QList<QByteArrayView> found;
    while (!value.isEmpty()) {
        const qsizetype comma = value.indexOf(',');
        const QByteArrayView item = (comma < 0 ? value : value.first(comma)).trimmed();
        if (!item.isEmpty())
            found.append(item);
        value = comma < 0 ? QByteArrayView() : value.sliced(comma + 1);
    }
    return found;
}

bool sameWord(QByteArrayView text, QByteArrayView word) {
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Longer lengths than these many digits could not be held, nor would any cap take them.
constexpr qsizetype longestLength = 18;
constexpr qsizetype longestChunkSize = 15;

} // namespace

HttpAnswerReader::State HttpAnswerReader::take(QByteArrayView bytes) {
    if (current != State::reading) {
        if (!bytes.isEmpty())
            keepAlive = false;
        return current;
    }
    anyByte = anyByte || !bytes.isEmpty();
    while (!bytes.isEmpty() && current == State::reading) {
        switch (phase) {
        case Phase::sized:
        case Phase::chunkData: {
            const qsizetype taken = qsizetype(std::min<qint64>(left, bytes.size()));
            append(bytes.first(taken));
            bytes = bytes.sliced(taken);
            left -= taken;
            if (left == 0 && current == State::reading) {
                if (phase == Phase::sized)
                    current = State::complete;
                else
                    phase = Phase::chunkEnd;
            }
            break;
        }
        case Phase::untilClose:
            append(bytes);
            bytes = {};
            break;
        default: {
            // A line of the head, of the chunk framing or of the trailers.
            const qsizetype end = bytes.indexOf('\n');
            const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
            headBytes += part.size() + (end < 0 ? 0 : 1);
            if (headBytes > headLimit) {
                fail();
                break;
            }
            pending += part;
            bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
            if (end < 0)
                break;
            QByteArrayView text = pending;
            if (text.endsWith('\r'))
                text.chop(1);
            line(text);
            pending.clear();
            break;
        }
        }
    }
    // A complete answer with more bytes behind it came from a service this client does not understand.
    if (current == State::complete && !bytes.isEmpty())
        keepAlive = false;
    return current;
}

HttpAnswerReader::State HttpAnswerReader::closed() {
    if (current == State::reading)
        current = phase == Phase::untilClose ? State::complete : State::broken;
    keepAlive = false;
    return current;
}

void HttpAnswerReader::line(QByteArrayView text) {
    switch (phase) {
    case Phase::statusLine:
        statusLine(text);
        return;
    case Phase::fields:
        if (text.isEmpty())
            headEnded();
        else
            field(text);
        return;
    case Phase::chunkSize:
        chunkSize(text);
        return;
    case Phase::chunkEnd:
        if (!text.isEmpty())
            fail();
        phase = Phase::chunkSize;
        headBytes = 0;
        return;
    case Phase::trailers:
        // Trailer fields are read past; only their end matters.
        if (text.isEmpty()) {
            current = State::complete;
            keepAlive = http11 && !closing;
        }
        return;
    default:
        return;
    }
}

void HttpAnswerReader::statusLine(QByteArrayView text) {
    // "HTTP/1.1 200 Reason", the reason optional.
    if (!text.startsWith("HTTP/1.") || text.size() < 12 || text[8] != ' ' || !isDigits(text.sliced(9, 3)) ||
        (text.size() > 12 && text[12] != ' ')) {
        fail();
        return;
    }
    const char minor = text[7];
    if (minor != '0' && minor != '1') {
        fail();
        return;
    }
    http11 = minor == '1';
    code = text.sliced(9, 3).toInt();
    if (code < 100 || code > 599)
        fail();
    phase = Phase::fields;
}

void HttpAnswerReader::field(QByteArrayView text) {
    const qsizetype colon = text.indexOf(':');
    // A folded line, a field without a name or a name holding white space is no field of HTTP/1.1.
    if (colon <= 0 || text.first(colon).contains(' ') || text.first(colon).contains('\t')) {
        fail();
        return;
    }
    const QByteArrayView name = text.first(colon);
    const QByteArrayView value = text.sliced(colon + 1).trimmed();
    if (sameWord(name, "Content-Length")) {
        const QList<QByteArrayView> lengths = items(value);
        if (lengths.isEmpty()) {
            fail();
            return;
        }
        for (const QByteArrayView item : lengths) {
            if (!isDigits(item) || item.size() > longestLength) {
                fail();
                return;
            }
            const qint64 given = item.toLongLong();
            // Repeated lengths must agree.
            if (length >= 0 && given != length) {
                fail();
                return;
            }
            length = given;
        }
    } else if (sameWord(name, "Transfer-Encoding")) {
        for (const QByteArrayView item : items(value)) {
            encoded = true;
            chunked = sameWord(item, "chunked");
        }
    } else if (sameWord(name, "Connection")) {
        for (const QByteArrayView item : items(value))
            closing = closing || sameWord(item, "close");
    }
}

void HttpAnswerReader::headEnded() {
    headBytes = 0;
    if (code < 200) {
        // A switch of protocols is not asked for; any other interim answer is passed over.
        if (code == 101) {
            fail();
            return;
        }
        *this = HttpAnswerReader(cap);
        anyByte = true;
        return;
    }
    keepAlive = http11 && !closing;
    if (code == 204 || code == 304) {
        current = State::complete;
        return;
    }
    if (encoded) {
        // Both framings at once are a conflict no answer may hold.
        if (length >= 0) {
            fail();
            return;
        }
        if (chunked) {
            body.reserve(cap + 1);
            phase = Phase::chunkSize;
            return;
        }
    } else if (length >= 0) {
        if (length > cap) {
            current = State::capped;
            return;
        }
        if (length == 0) {
            current = State::complete;
            return;
        }
        body.reserve(length);
        left = length;
        phase = Phase::sized;
        return;
    }
    // Neither a length nor chunks: the body ends with the connection. Room for the longest answer is set
    // aside at once, since growing by steps copies what came so far; pages never written to take no memory.
    keepAlive = false;
    body.reserve(cap + 1);
    phase = Phase::untilClose;
}

void HttpAnswerReader::chunkSize(QByteArrayView text) {
    // Hex digits, then nothing, or white space and extensions after ";".
    qsizetype digits = 0;
    while (digits < text.size() && isHexDigit(text[digits]))
        ++digits;
    if (digits > longestChunkSize) {
        fail();
        return;
    }
    const qint64 size = text.first(digits).toLongLong(nullptr, 16);
    const QByteArrayView rest = text.sliced(digits).trimmed();
    if (digits == 0 || (!rest.isEmpty() && !rest.startsWith(';'))) {
        fail();
        return;
    }
    if (size == 0) {
        phase = Phase::trailers;
        return;
    }
    left = size;
    phase = Phase::chunkData;
}

void HttpAnswerReader::append(QByteArrayView bytes) {
    if (body.size() + bytes.size() > cap) {
        body = QByteArray();
        current = State::capped;
        return;
    }
    body.append(bytes);
}

} // namespace quillby
