#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace quillby {

// Reads one HTTP/1.1 answer out of the bytes of a connection as they arrive: the status line and header
// block (each head at most `headLimit` bytes), interim 1xx answers passed over, then a body framed by
// Content-Length, by chunks, or by the end of the connection, and none for a 204 or 304. The body is held
// only up to `cap` bytes: past it the answer is capped, and what came of its body is dropped. A plain
// value, used by one thread at a time.
class HttpAnswerReader {
public:
    enum class State { reading, complete, capped, broken };

    static constexpr qsizetype headLimit = 64 * 1024;

    explicit HttpAnswerReader(qint64 cap) : cap(cap) {}

    // Takes in the next bytes; bytes after a complete answer make the connection unfit to use again.
    State take(QByteArrayView bytes);
    // The connection ended: an answer read until then is complete; any other unfinished one is broken.
    State closed();

    State state() const { return current; }
    // Whether any byte of the answer has arrived.
    bool started() const { return anyByte; }
    // The final status; 0 before its status line.
    int status() const { return code; }
    // Whether the connection may carry another request after this complete answer.
    bool reusable() const { return keepAlive; }
    QByteArray takeBody() { return std::move(body); }

private:
    enum class Phase { statusLine, fields, sized, chunkSize, chunkData, chunkEnd, trailers, untilClose };

    void line(QByteArrayView text);
    void statusLine(QByteArrayView text);
    void field(QByteArrayView text);
    void headEnded();
    void chunkSize(QByteArrayView text);
    void append(QByteArrayView bytes);
    void fail() { current = State::broken; }

    qint64 cap;
    State current = State::reading;
    Phase phase = Phase::statusLine;
    bool anyByte = false;
    // The line being gathered, and the bytes of the head (or trailers) so far.
    QByteArray pending;
    qsizetype headBytes = 0;
    int code = 0;
    bool http11 = false;
    bool closing = false;
    bool keepAlive = false;
    qint64 length = -1;
    bool chunked = false;
    bool encoded = false;
    // Bytes of the body (or of the chunk) still to come.
    qint64 left = 0;
    QByteArray body;
};

} // namespace quillby
