/*
 * Runs a loopback HTTP server that records the GET, POST, PUT and DELETE requests it gets and
 * answers them as its `Misbehaviour` says. The static makers fill in that description, and the
 * constructor turns it into one handler, which sets either a plain body or a provider that httplib
 * calls for the next bytes. Handler and providers run on httplib's threads and share the request
 * list and the stop flag with the owner's thread under `mutex`. Stopping has an order: raise the
 * flag, wake the waiting providers, stop the server, join its thread.
 */
#include "MisbehavingServer.h"

#include "HttpListening.h"

#include <httplib.h>
#include <stdexcept>

namespace quillby::test {

namespace {

// The most one write hands over. A length of 100000 goes out as 65536 blanks and then 34464.
constexpr size_t piece = 64 * 1024;

const std::string& blanks() {
    static const std::string kept(piece, ' ');
    return kept;
}

} // namespace

Misbehaviour Misbehaviour::answer(int status, QByteArray body) {
    return {.kind = Kind::answer, .status = status, .body = std::move(body)};
}

Misbehaviour Misbehaviour::chunks(int status, qint64 length) {
    return {.kind = Kind::chunks, .status = status, .length = length};
}

Misbehaviour Misbehaviour::sized(int status, qint64 length) {
    return {.kind = Kind::sized, .status = status, .length = length};
}

Misbehaviour Misbehaviour::trickle(std::chrono::milliseconds gap, qint64 length) {
    return {.kind = Kind::trickle, .length = length, .gap = gap};
}

MisbehavingServer::MisbehavingServer(Misbehaviour given)
    : behaviour(std::move(given)), server(std::make_unique<httplib::Server>()) {
    // One request per connection, so that no idle connection holds the server up when it stops.
    server->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        ArrivedRequest kept{
            QString::fromStdString(request.method), QString::fromStdString(request.target), {}};
        // Names are lowercased so that a test can look them up in one spelling; the multimap keeps
        // a header that came twice.
        for (const auto& [name, value] : request.headers)
            kept.headers.emplace(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        {
            // The request is on the list before its answer starts, so a client that has seen an
            // answer finds its request in `requests()`.
            std::lock_guard lock(mutex);
            arrived.push_back(kept);
        }
        response.status = behaviour.status;
        const size_t length = size_t(behaviour.length);
        // Each provider hands out what the kind says, and gives up once the client has gone.
        const auto send = [this](httplib::DataSink& sink, const char* data, size_t size) {
            if (!sink.write(data, size))
                return false;
            sentBytes += qint64(size);
            return true;
        };
        switch (behaviour.kind) {
        case Misbehaviour::Kind::answer:
            response.set_content(behaviour.body.toStdString(), "application/json");
            return;
        case Misbehaviour::Kind::chunks:
            response.set_chunked_content_provider(
                "application/json", [this, send, length](size_t offset, httplib::DataSink& sink) {
                    // A zero wait just asks whether the server stops. Either way out ends the
                    // chunked body in good order, so on a stop the client gets a complete but
                    // shorter body. Testing the offset first also keeps the unsigned `length -
                    // offset` below from wrapping.
                    if (offset >= length || !pause(std::chrono::milliseconds(0))) {
                        sink.done();
                        return true;
                    }
                    return send(sink, blanks().data(), std::min(piece, length - offset));
                });
            return;
        case Misbehaviour::Kind::sized:
            response.set_content_provider(length, "application/json",
                                          [this, send](size_t, size_t wanted, httplib::DataSink& sink) {
                                              // False breaks the connection off, leaving the
                                              // client with fewer bytes than the header said.
                                              // `wanted` is what remains of the body.
                                              return pause(std::chrono::milliseconds(0)) &&
                                                     send(sink, blanks().data(), std::min(piece, wanted));
                                          });
            return;
        case Misbehaviour::Kind::trickle:
            response.set_content_provider(length, "application/json",
                                          [this, send](size_t offset, size_t, httplib::DataSink& sink) {
                                              // With a gap of 100 ms and a length of 3, blanks
                                              // leave at about 0, 100 and 200 ms. A stop during a
                                              // gap ends the wait early.
                                              if (offset > 0 && !pause(behaviour.gap))
                                                  return false;
                                              return send(sink, " ", 1);
                                          });
            return;
        }
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    // Bound before the listener starts, so `base()` holds the real port once the constructor
    // returns, and a failure here throws with no thread to join.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the misbehaving server could not listen on 127.0.0.1");
    listener = sim::listenInBackground(*server, "the misbehaving server did not start listening");
}

MisbehavingServer::~MisbehavingServer() {
    {
        std::lock_guard lock(mutex);
        // Set under the lock, so that a provider between testing the flag and falling asleep
        // cannot miss the wake-up. Without it a trickle would sit out its whole gap before the
        // join could end.
        stopped = true;
    }
    stopping.notify_all();
    server->stop();
    listener.join();
}

QString MisbehavingServer::base() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

std::vector<ArrivedRequest> MisbehavingServer::requests() const {
    std::lock_guard lock(mutex);
    return arrived;
}

bool MisbehavingServer::pause(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping and after each wake-up, so a stop that came earlier
    // counts and a spurious wake-up does not. `wait_for` gives the flag's value, hence the
    // negation.
    return !stopping.wait_for(lock, time, [this] { return stopped; });
}

} // namespace quillby::test
