#include "CurlTransport.h"

#include "platform/FileAttributes.h"
#include "platform/SocketPeek.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <curl/curl.h>
#include <qcoro/qcorofuture.h>
#include <type_traits>

namespace quillby {

static_assert(std::is_same_v<curl_off_t, int64_t>);

namespace {

// The most idle connections kept.
constexpr long keptConnections = 4;
// Bytes read or written in one go: a listing of every note the cloud holds arrives in a few pieces.
constexpr long pieceSize = 256 * 1024;
// The longest the worker sleeps with requests out, so that their silences are measured, and without any:
// a new request wakes it.
constexpr int longestWait = 1000;
constexpr int idleWait = 60'000;

bool fitsLine(QByteArrayView text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

void initialiseCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

} // namespace

struct CurlTransport::Transfer {
    CurlTransport* transport = nullptr;
    CurlRequest request;
    // Finished once `answer` is set.
    QPromise<void> promise;
    CurlAnswer answer;
    // The caller went: the request is stopped.
    std::atomic<bool> abandoned = false;

    // The worker's own from here on.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QByteArray body;
    bool capped = false;
    // Stopped before sending, since its kept connection had something unread: it goes again on a new one.
    bool stale = false;
    // What the head of the answer said of its length so far.
    std::optional<QByteArray> length;
    bool encoded = false;
    double lastActivity = 0;
    int64_t down = 0;
    int64_t up = 0;

    ~Transfer() { release(); }
    void release() {
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
        curl_slist_free_all(headers);
        headers = nullptr;
    }
    void restart() {
        body.clear();
        capped = false;
        stale = false;
        length.reset();
        encoded = false;
        down = up = 0;
        lastActivity = monotonicSeconds();
    }
    // Sets the easy handle up for the request; false when the request cannot be sent as it is.
    bool setUp();
};

bool CurlTransport::Transfer::setUp() {
    const CurlRequest& r = request;
    if (!fitsLine(r.method) || r.method.contains(' ') || r.method.isEmpty() || !fitsLine(r.url) ||
        r.url.contains(' '))
        return false;
    for (const QByteArray& line : r.headers) {
        if (!fitsLine(line))
            return false;
        headers = curl_slist_append(headers, line.constData());
    }
    // No waiting for a 100 Continue before a body; and a request without one says no type of its own.
    headers = curl_slist_append(headers, "Expect:");
    if (!r.body && r.method != "GET")
        headers = curl_slist_append(headers, "Content-Type:");
    easy = curl_easy_init();
    if (!easy || !headers)
        return false;
    bool set = true;
    const auto option = [&](CURLoption name, auto value) {
        set = set && curl_easy_setopt(easy, name, value) == CURLE_OK;
    };
    option(CURLOPT_URL, r.url.constData());
    option(CURLOPT_PROTOCOLS_STR, "http,https");
    option(CURLOPT_FOLLOWLOCATION, 0L);
    // Plain http is taken only for a service on this machine: through a proxy it would leave it in the clear.
    if (r.url.left(5).compare("http:", Qt::CaseInsensitive) == 0)
        option(CURLOPT_PROXY, "");
    option(CURLOPT_NOSIGNAL, 1L);
    if (r.method == "GET") {
        option(CURLOPT_HTTPGET, 1L);
    } else {
        option(CURLOPT_CUSTOMREQUEST, r.method.constData());
        // Any other method says its length, also without a body, or the service waits for one.
        option(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body ? r.body->size() : 0));
        option(CURLOPT_POSTFIELDS, r.body ? r.body->constData() : "");
    }
    option(CURLOPT_HTTPHEADER, headers);
    option(CURLOPT_TIMEOUT_MS, long(r.deadline.count()));
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.trusted.isEmpty()) {
        curl_blob authorities{const_cast<char*>(r.trusted.constData()), size_t(r.trusted.size()),
                              CURL_BLOB_COPY};
        option(CURLOPT_CAINFO_BLOB, &authorities);
        option(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        option(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    option(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.cap));
    option(CURLOPT_BUFFERSIZE, pieceSize);
    option(CURLOPT_UPLOAD_BUFFERSIZE, pieceSize);
    option(CURLOPT_WRITEFUNCTION, &CurlTransport::take);
    option(CURLOPT_WRITEDATA, this);
    option(CURLOPT_HEADERFUNCTION, &CurlTransport::headed);
    option(CURLOPT_HEADERDATA, this);
    option(CURLOPT_NOPROGRESS, 0L);
    option(CURLOPT_XFERINFOFUNCTION, &CurlTransport::progressed);
    option(CURLOPT_XFERINFODATA, this);
    option(CURLOPT_PREREQFUNCTION, &CurlTransport::connected);
    option(CURLOPT_PREREQDATA, this);
    if (r.once) {
        option(CURLOPT_FRESH_CONNECT, 1L);
        option(CURLOPT_FORBID_REUSE, 1L);
    }
    return set;
}

CurlTransport::CurlTransport() {
    initialiseCurl();
    multi = curl_multi_init();
    if (multi)
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, keptConnections);
    worker = std::thread([this] { run(); });
}

CurlTransport::~CurlTransport() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake();
    worker.join();
    if (multi)
        curl_multi_cleanup(multi);
}

void CurlTransport::wake() {
    if (multi)
        curl_multi_wakeup(multi);
}

QCoro::Task<CurlAnswer> CurlTransport::send(CurlRequest request) {
    auto transfer = std::make_shared<Transfer>();
    transfer->transport = this;
    transfer->request = std::move(request);
    transfer->promise.start();
    const QFuture<void> future = transfer->promise.future();
    {
        std::lock_guard lock(mutex);
        incoming.push_back(transfer);
    }
    wake();
    // A caller that goes before the answer stops the request.
    struct Abandoning {
        Transfer& transfer;
        const QFuture<void>& future;
        ~Abandoning() {
            if (!future.isFinished()) {
                transfer.abandoned = true;
                transfer.transport->wake();
            }
        }
    } abandoning{*transfer, future};
    // Made in a statement of its own: GCC 12 mishandles temporaries inside a co_await's full-expression.
    QCoro::Task<> finished = qCoro(future).waitForFinished();
    co_await std::move(finished);
    co_return std::move(transfer->answer);
}

void CurlTransport::run() {
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> arrived;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            arrived.swap(incoming);
            stop = stopping;
        }
        for (const std::shared_ptr<Transfer>& transfer : arrived) {
            if (stop)
                finish(*transfer, {});
            else
                start(transfer);
        }
        if (stop)
            break;
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                ended(message->easy_handle, message->data.result);
        }
        const int wait = checkSilences();
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
    while (!running.empty())
        finish(*running.begin()->second, {});
}

void CurlTransport::start(const std::shared_ptr<Transfer>& transfer) {
    if (!multi || !transfer->setUp()) {
        finish(*transfer, {});
        return;
    }
    transfer->restart();
    running[transfer->easy] = transfer;
    if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK)
        finish(*transfer, {});
}

int CurlTransport::checkSilences() {
    const double now = monotonicSeconds();
    double wait = running.empty() ? idleWait : longestWait;
    std::vector<Transfer*> ending;
    for (const auto& [easy, transfer] : running) {
        const double left =
            transfer->lastActivity + std::chrono::duration<double>(transfer->request.idle).count() - now;
        if (transfer->abandoned || left <= 0)
            ending.push_back(transfer.get());
        else
            wait = std::min(wait, std::ceil(left * 1000));
    }
    for (Transfer* transfer : ending)
        finish(*transfer, {});
    return int(wait);
}

void CurlTransport::ended(void* easy, int code) {
    const auto found = running.find(easy);
    if (found == running.end())
        return;
    Transfer& transfer = *found->second;
    const auto result = CURLcode(code);
    if (transfer.stale && result == CURLE_ABORTED_BY_CALLBACK) {
        // Nothing was sent on the kept connection, which libcurl closes for the stop; a new one carries it.
        curl_multi_remove_handle(multi, easy);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        transfer.restart();
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            finish(transfer, {});
        return;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    CurlAnswer answer;
    answer.status = int(status);
    if (result == CURLE_OK && status >= 200) {
        answer.ending = CurlAnswer::Ending::complete;
        answer.body = std::move(transfer.body);
        remember(transfer);
    } else if (status >= 200 &&
               ((transfer.capped && result == CURLE_WRITE_ERROR) || result == CURLE_FILESIZE_EXCEEDED)) {
        answer.ending = CurlAnswer::Ending::capped;
    } else {
        answer.status = 0;
    }
    finish(transfer, std::move(answer));
}

void CurlTransport::remember(Transfer& transfer) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
        return;
    long version = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_VERSION, &version);
    const int port = socketLocalPort(socket);
    // A socket number libcurl closed meanwhile may have come back for another connection.
    std::erase_if(kept, [socket](const auto& entry) { return entry.second.socket == socket; });
    if (port != 0)
        kept[port] = {socket, version >= CURL_HTTP_VERSION_2_0};
}

void CurlTransport::finish(Transfer& transfer, CurlAnswer answer) {
    // Held until the end of this call: erasing it from `running` may drop the last hold.
    const auto held = running.contains(transfer.easy) ? running[transfer.easy] : nullptr;
    if (transfer.easy) {
        curl_multi_remove_handle(multi, transfer.easy);
        running.erase(transfer.easy);
    }
    transfer.release();
    transfer.answer = std::move(answer);
    transfer.promise.finish();
}

size_t CurlTransport::take(char* data, size_t size, size_t count, void* given) {
    auto& transfer = *static_cast<Transfer*>(given);
    const qint64 bytes = qint64(size * count);
    transfer.lastActivity = monotonicSeconds();
    if (transfer.body.size() + bytes > transfer.request.cap) {
        transfer.capped = true;
        transfer.body = QByteArray();
        return 0;
    }
    if (transfer.body.isEmpty()) {
        // Room for the whole body at once, since growing by steps copies what came so far and leaves the
        // old blocks behind. Without a length that is the cap; pages never written to take no memory.
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        transfer.body.reserve(
            qsizetype(length >= 0 ? std::min<qint64>(length, transfer.request.cap) : transfer.request.cap));
    }
    transfer.body.append(data, qsizetype(bytes));
    return size_t(bytes);
}

size_t CurlTransport::headed(char* data, size_t size, size_t count, void* given) {
    auto& transfer = *static_cast<Transfer*>(given);
    transfer.lastActivity = monotonicSeconds();
    const QByteArrayView line(data, qsizetype(size * count));
    // Each answer's head starts anew, an interim one's too.
    if (line.startsWith("HTTP/")) {
        transfer.length.reset();
        transfer.encoded = false;
        return size * count;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return size * count;
    const QByteArrayView name = line.first(colon).trimmed();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        // Lengths that disagree leave the answer's end in doubt.
        if (transfer.length && *transfer.length != value)
            return 0;
        transfer.length = value;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        transfer.encoded = true;
    }
    // Both framings at once are a conflict no answer may hold.
    return transfer.length && transfer.encoded ? 0 : size * count;
}

int CurlTransport::progressed(void* given, int64_t, int64_t down, int64_t, int64_t up) {
    auto& transfer = *static_cast<Transfer*>(given);
    if (down != transfer.down || up != transfer.up) {
        transfer.down = down;
        transfer.up = up;
        transfer.lastActivity = monotonicSeconds();
    }
    return transfer.abandoned ? 1 : 0;
}

int CurlTransport::connected(void* given, char*, char*, int, int localPort) {
    auto& transfer = *static_cast<Transfer*>(given);
    long connects = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &connects);
    if (connects > 0)
        return CURL_PREREQFUNC_OK;
    // A kept connection: bytes waiting there were never asked for by this request, and its end means
    // the service closed it; either way it must not carry the request.
    const auto& kept = transfer.transport->kept;
    const auto found = kept.find(localPort);
    if (found == kept.end() || found->second.multiplexed)
        return CURL_PREREQFUNC_OK;
    const intptr_t socket = found->second.socket;
    if (socketLocalPort(socket) == localPort && socketHasInput(socket)) {
        transfer.stale = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

} // namespace quillby
