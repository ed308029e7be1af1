#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
} // namespace httplib

namespace quillby::test {

// How a misbehaving service answers every request.
struct Misbehaviour {
    enum class Kind { answer, chunks, sized, trickle };
    Kind kind = Kind::answer;
    int status = 200;
    QByteArray body = {};
    // Bytes of the body, for all kinds but `answer`.
    qint64 length = 0;
    std::chrono::milliseconds gap{0};

    // The status with the body as it is.
    static Misbehaviour answer(int status, QByteArray body);
    // The status with a chunked body of `length` blanks and no length said beforehand.
    static Misbehaviour chunks(int status, qint64 length);
    // The status with a body of `length` blanks, the length said in the header.
    static Misbehaviour sized(int status, qint64 length);
    // A 200 saying `length` bytes, then one blank every `gap`, the first at once.
    static Misbehaviour trickle(std::chrono::milliseconds gap, qint64 length);
};

// One request as it arrived.
struct ArrivedRequest {
    QString method;
    QString target;
    std::multimap<QString, QString> headers; // names in lower case
};

// A small HTTP service on 127.0.0.1 that answers every request in one chosen way, the way a broken or
// hostile service would. Stops when it goes, also in the middle of an answer. Thread-safe.
class MisbehavingServer {
public:
    explicit MisbehavingServer(Misbehaviour behaviour);
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    QString base() const;
    std::vector<ArrivedRequest> requests() const;
    // Body bytes handed to the connection so far, over all answers.
    qint64 sent() const { return sentBytes; }

private:
    // Waits, or less when the server stops; false when it stops.
    bool pause(std::chrono::milliseconds time);

    const Misbehaviour behaviour;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;
    std::atomic<qint64> sentBytes = 0;

    // Guards what follows.
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::vector<ArrivedRequest> arrived;
};

} // namespace quillby::test
