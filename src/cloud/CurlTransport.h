#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <thread>
#include <vector>

namespace quillby {

// One request as it goes out.
struct CurlRequest {
    QByteArray method = "GET";
    // Fully encoded.
    QByteArray url;
    // "Name: value" each. A line holding CR, LF or NUL stops the request before anything is sent.
    QList<QByteArray> headers;
    std::optional<QByteArray> body;
    // Longest silence either way, and longest time for the whole request.
    std::chrono::milliseconds idle{30'000};
    std::chrono::milliseconds deadline{30'000};
    // Longest body held: a longer one is cut off as it arrives, and nothing of it is kept.
    qint64 cap = 0;
    // A request that must not go out twice: it takes a new connection, closed after it, so that a kept
    // connection that died never makes it be sent again.
    bool once = false;
    // The only authorities to trust, in PEM; empty: the system's.
    QByteArray trusted;
};

struct CurlAnswer {
    // Failed: no usable answer (no connection, a TLS failure, a time-out, an answer cut or broken).
    enum class Ending { complete, capped, failed };
    Ending ending = Ending::failed;
    // The final status; 0 when none arrived.
    int status = 0;
    // Empty unless complete.
    QByteArray body;
};

// Sends requests with libcurl on a worker thread of its own, which holds one multi handle and with it the
// connections kept between requests. Requests run side by side, each on a connection of its own, so a long
// upload holds up no other request. A kept connection that has anything unread when it is picked again
// (bytes after its last answer, or its end) is not used: the request goes on a new one. Redirects are never
// followed; proxies are those the environment names, as libcurl reads them, never for plain http.
//
// A worker thread rather than libcurl's multi socket interface in the main loop: the client is called
// from the main thread and from the send queue's thread, and one thread that owns the multi handle keeps one
// set of connections for both, with no socket notifiers to tie into either event loop.
//
// `send` may be called on any thread whose event loop runs while it awaits; it never waits on the network.
// Everything else runs on the worker thread; `incoming` and `stopping` are guarded by `mutex`.
class CurlTransport {
public:
    CurlTransport();
    // Ends every request still out as failed and closes the kept connections.
    ~CurlTransport();
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    QCoro::Task<CurlAnswer> send(CurlRequest request);

private:
    struct Transfer;
    // A connection that carried a whole answer and was kept.
    struct Kept {
        intptr_t socket;
        // Framed answers that cannot mix (HTTP/2): unread input there is the protocol's own.
        bool multiplexed;
    };

    void run();
    void start(const std::shared_ptr<Transfer>& transfer);
    void ended(void* easy, int result);
    void finish(Transfer& transfer, CurlAnswer answer);
    void remember(Transfer& transfer);
    // Ends the requests that were silent too long or whose caller went; answers how long the worker may
    // wait for the next of them.
    int checkSilences();
    void wake();

    static size_t take(char* data, size_t size, size_t count, void* transfer);
    static size_t headed(char* data, size_t size, size_t count, void* transfer);
    static int progressed(void* transfer, int64_t downTotal, int64_t down, int64_t upTotal, int64_t up);
    static int connected(void* transfer, char*, char*, int, int localPort);

    void* multi;

    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    bool stopping = false;

    // The worker's own.
    std::map<void*, std::shared_ptr<Transfer>> running;
    // By local port.
    std::map<int, Kept> kept;
    std::thread worker;
};

} // namespace quillby
