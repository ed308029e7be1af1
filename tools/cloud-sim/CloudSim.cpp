/*
 * Serves a simulated cloud over HTTP or HTTPS on a loopback address, with accounts, tokens, a
 * change counter and a request log kept in memory behind one mutex. Every request goes through
 * handle(), which logs it, takes a matching fault if one is set, works out the real answer under
 * the lock and sends it, or has deliver() spoil it, after the lock is released. Tests reach the
 * same state through the public methods, which lock for themselves, while account(),
 * findAccount(), accountOf() and takeFault() expect the lock to be held already.
 */
#include "CloudSim.h"

#include "HttpListening.h"
#include "SimJson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <httplib.h>
#include <stdexcept>

namespace quillby::sim {

using detail::randomHex;

CloudSim::CloudSim(CloudSimSetup given) : setup(std::move(given)) {
    if (!QHostAddress(setup.host).isLoopback())
        throw std::invalid_argument("the simulated cloud listens on loopback addresses only");
    // A certificate alone decides for TLS; base() uses the same test to choose the scheme, and the
    // two have to agree.
    if (!setup.certificateFile.isEmpty())
        server = std::make_unique<httplib::SSLServer>(setup.certificateFile.toStdString().c_str(),
                                                      setup.keyFile.toStdString().c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid())
        throw std::runtime_error("the simulated cloud could not read its certificate or key");
    // No request can arrive before the server listens, so this needs no lock.
    load();
    // Connections stay open between requests, as a real service keeps them. One idle for a second is
    // closed: an idle connection that a client still holds keeps the server's stop waiting until then.
    server->set_keep_alive_max_count(100'000);
    server->set_keep_alive_timeout(1);
    // On a kept connection an answer's head and body go out in two writes, and the body would wait for the
    // client's delayed acknowledgement of the head.
    server->set_tcp_nodelay(true);
    // One handler takes every path of the four methods, and the routing is done in handle(), so
    // that logging and faults cover unknown paths too.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    // Reusing an address lets a restart take its port at once; a port that another service listens on
    // stays refused (the library's own default would share it, and the two would split the requests).
    server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const std::string host = setup.host.toStdString();
    // Port 0 asks the system for a free port, which bind_to_any_port() returns. Both ways give -1
    // on failure, and the test below catches either.
    boundPort = setup.port ? (server->bind_to_port(host, setup.port) ? setup.port : -1)
                           : server->bind_to_any_port(host);
    if (boundPort <= 0)
        throw std::runtime_error("the simulated cloud could not listen on " + host);
    listener = listenInBackground(*server, "the simulated cloud did not start listening on " + host);
    // Written only once the server listens, so whoever finds the address in the file can connect
    // to it.
    if (!setup.stateFolder.isEmpty()) {
        QFile address(QDir(setup.stateFolder).filePath(QStringLiteral("address")));
        if (address.open(QIODevice::WriteOnly | QIODevice::Truncate))
            address.write(base().toUtf8() + '\n');
    }
}

// The order matters. The flag is set under the mutex so that a pause() about to wait cannot miss
// it, and the wake-up ends delays that would otherwise hold the server's threads for their full
// time. The listener is joined last, before the members its requests use are destroyed.
CloudSim::~CloudSim() {
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    stopping.notify_all();
    server->stop();
    listener.join();
}

QString CloudSim::base() const {
    const QString scheme = setup.certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    QString host = setup.host.contains(u':') ? u'[' + setup.host + u']' : setup.host;
    return scheme + QStringLiteral("://") + host + u':' + QString::number(boundPort);
}

void CloudSim::setFault(const QString& method, const QString& path, const CloudFault& fault) {
    std::lock_guard lock(mutex);
    // Faults are tried in the order they were set, so an earlier one that matches the same request
    // is used first.
    faults.push_back({method, path, fault});
}

void CloudSim::clearFaults() {
    std::lock_guard lock(mutex);
    faults.clear();
}

std::vector<LoggedRequest> CloudSim::log() const {
    std::lock_guard lock(mutex);
    return requests;
}

void CloudSim::clearLog() {
    std::lock_guard lock(mutex);
    requests.clear();
}

std::optional<QString> CloudSim::lastCode(const QString& email) const {
    std::lock_guard lock(mutex);
    const auto found = codes.find(email);
    return found == codes.end() ? std::nullopt : std::optional(found->second);
}

// Gives a valid token without going through a sign-in request, creating the account when there is
// none. Tokens handed out earlier stay valid.
QString CloudSim::signedIn(const QString& email) {
    std::lock_guard lock(mutex);
    account(email);
    const QString token = randomHex(16);
    tokens[token] = email;
    save();
    return token;
}

qint64 CloudSim::addChange(const QString& email, QJsonObject change) {
    std::lock_guard lock(mutex);
    // One counter serves all accounts, so an id is not repeated between them: with the counter at
    // 5, a change for one account gets 5 and the next, for another account, gets 6. An id already
    // in the given change is replaced.
    const qint64 id = nextChangeID++;
    change.insert(QStringLiteral("id"), id);
    account(email).changes.push_back(change);
    save();
    return id;
}

void CloudSim::setNextChangeID(qint64 id) {
    std::lock_guard lock(mutex);
    nextChangeID = id;
    save();
}

void CloudSim::setLimit(const QString& email, qint64 limit) {
    std::lock_guard lock(mutex);
    account(email).limit = limit;
    save();
}

void CloudSim::setSubscription(const QString& email, const std::optional<SimSubscription>& subscription) {
    std::lock_guard lock(mutex);
    account(email).subscription = subscription;
    save();
}

std::map<QString, QJsonObject> CloudSim::notes(const QString& email) const {
    std::lock_guard lock(mutex);
    std::map<QString, QJsonObject> bodies;
    if (const Account* found = findAccount(email))
        for (const auto& [id, note] : found->notes)
            if (note.body)
                bodies[id] = *note.body;
    return bodies;
}

std::map<QString, QByteArray> CloudSim::files(const QString& email, const QString& noteID) const {
    std::lock_guard lock(mutex);
    const Account* found = findAccount(email);
    // Tested before at(), which would throw for an id the account does not have.
    if (!found || !found->notes.count(noteID))
        return {};
    return found->notes.at(noteID).files;
}

std::optional<QJsonObject> CloudSim::tagLists(const QString& email) const {
    std::lock_guard lock(mutex);
    const Account* found = findAccount(email);
    return found ? found->tagLists : std::nullopt;
}

std::optional<SimSubscription> CloudSim::subscription(const QString& email) const {
    std::lock_guard lock(mutex);
    const Account* found = findAccount(email);
    return found ? found->subscription : std::nullopt;
}

qint64 CloudSim::used(const QString& email) const {
    std::lock_guard lock(mutex);
    const Account* found = findAccount(email);
    return found ? found->used : 0;
}

bool CloudSim::hasAccount(const QString& email) const {
    std::lock_guard lock(mutex);
    return findAccount(email) != nullptr;
}

// Creates the account on first use. Code that only reads goes through findAccount() instead, so
// that asking about an address does not make hasAccount() true for it.
CloudSim::Account& CloudSim::account(const QString& email) {
    return accounts[email];
}

const CloudSim::Account* CloudSim::findAccount(const QString& email) const {
    const auto found = accounts.find(email);
    return found == accounts.end() ? nullptr : &found->second;
}

CloudSim::Account* CloudSim::accountOf(const LoggedRequest& request) {
    const QString authorization = request.header(QStringLiteral("Authorization")).value_or(QString());
    if (!authorization.startsWith(QLatin1String("Bearer ")))
        return nullptr;
    // Skips the seven characters of "Bearer ", so "Bearer abc" looks up "abc". A missing header,
    // another scheme and an unknown token all give null.
    const auto found = tokens.find(authorization.mid(7));
    if (found == tokens.end())
        return nullptr;
    return &accounts[found->second];
}

void CloudSim::handle(const httplib::Request& raw, httplib::Response& response) {
    LoggedRequest request;
    request.method = QString::fromStdString(raw.method);
    request.rawPath = QString::fromStdString(raw.target);
    for (const auto& [name, value] : raw.headers) {
        const QString lower = QString::fromStdString(name).toLower();
        // The server's own notes on the connection, not headers that were sent.
        if (lower != QLatin1String("remote_addr") && lower != QLatin1String("remote_port") &&
            lower != QLatin1String("local_addr") && lower != QLatin1String("local_port"))
            request.headers.emplace(lower, QString::fromStdString(value));
    }
    request.body = QByteArray::fromStdString(raw.body);
    request.bodyDigest =
        QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex());

    // Split at the slashes first and decoded afterwards, so an encoded slash stays inside its
    // segment: "/a%2Fb/c?x=1" gives the segments "a/b" and "c" and the query "x=1".
    const QString target = request.rawPath.section(u'?', 0, 0);
    const QString query = request.rawPath.section(u'?', 1);
    QStringList path;
    for (const QString& segment : target.split(u'/', Qt::SkipEmptyParts))
        path.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8())));

    // Called without the lock, so the callback may use the public methods, for example to set a
    // fault that this very request then meets. The request is not in the log yet at that point.
    if (setup.requestArrived)
        setup.requestArrived(request);

    Answer real;
    std::optional<CloudFault> fault;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        record(request);
        // Control requests are logged like others but neither meet nor use up a fault.
        if (!path.isEmpty() && path.first() == QLatin1String("_sim")) {
            real = control(request.method, path.mid(1), query, request.body);
        } else {
            // The path is compared as it was sent, still percent-encoded and without its query.
            fault = takeFault(request.method, target);
            // A silent, trickled or cut answer still needs the real one, so the request takes
            // effect although its client may not learn of it. The other kinds replace the answer,
            // and the request is never carried out.
            if (!fault || fault->kind == CloudFault::Kind::silence ||
                fault->kind == CloudFault::Kind::trickle || fault->kind == CloudFault::Kind::cut)
                real = answer(request.method, path, request);
        }
        save();
    }
    // Outside the lock: pause() takes the same mutex, and a slow answer should not keep other
    // requests waiting.
    if (fault) {
        deliver(*fault, real, response);
        return;
    }
    response.status = real.status;
    for (const auto& [name, value] : real.headers)
        response.set_header(name.toStdString(), value.toStdString());
    response.set_content(real.body.toStdString(), real.type.toStdString());
}

std::optional<CloudFault> CloudSim::takeFault(const QString& method, const QString& path) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // An empty method or path in a fault matches every one.
        if ((it->method.isEmpty() || it->method == method) && (it->path.isEmpty() || it->path == path)) {
            // Copied before the erase, which destroys the entry.
            const CloudFault fault = it->fault;
            if (fault.once)
                faults.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

// True when the whole time has passed, false as soon as the server is stopping. The wait gives up
// the mutex, so other requests go on meanwhile.
bool CloudSim::pause(double seconds) {
    std::unique_lock lock(mutex);
    return !stopping.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped; });
}

void CloudSim::deliver(const CloudFault& fault, const Answer& real, httplib::Response& response) {
    using Kind = CloudFault::Kind;
    // The kinds that make up their own answer bring a status; the others keep the real one, so a
    // client sees a normal start before the trouble.
    response.status = fault.kind == Kind::answer || fault.kind == Kind::redirect || fault.kind == Kind::huge
                          ? fault.status
                          : real.status;
    switch (fault.kind) {
    case Kind::answer:
        response.set_content(fault.body.toStdString(), "application/json");
        return;
    case Kind::redirect:
        response.set_header("Location", fault.location.toStdString());
        response.set_content("{}", "application/json");
        return;
    case Kind::huge:
        response.set_content_provider(size_t(fault.size), "application/json",
                                      [](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // Made piece by piece, so that a huge body never has to
                                          // be in memory: 150,000 bytes go out as 65,536, 65,536
                                          // and 18,928.
                                          const std::string chunk(std::min<size_t>(length, 65536), ' ');
                                          (void)offset;
                                          return sink.write(chunk.data(), chunk.size());
                                      });
        return;
    case Kind::silence:
        if (!pause(fault.seconds))
            return;
        response.set_content(real.body.toStdString(), real.type.toStdString());
        return;
    case Kind::trickle: {
        // Shared with the provider, which the server calls after this function has returned and
        // `real` is gone.
        const auto body = std::make_shared<std::string>(real.body.toStdString());
        // Rounded up so that the pieces cover the body: 10 bytes in 3 pieces go out as 4, 4 and 2.
        const size_t piece = std::max<size_t>(1, (body->size() + fault.pieces - 1) / size_t(fault.pieces));
        response.set_content_provider(
            body->size(), real.type.toStdString(),
            [this, body, piece, seconds = fault.seconds](size_t offset, size_t, httplib::DataSink& sink) {
                // The first piece goes out at once and each later one waits. When the server is
                // stopping, returning false gives up the transfer.
                if (offset > 0 && !pause(seconds))
                    return false;
                return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
            });
        return;
    }
    case Kind::cut: {
        const auto body = std::make_shared<std::string>(real.body.toStdString());
        // The full length is announced but only half is sent: of 10 bytes the client gets 5 and
        // then a closed connection, which it can tell from a complete answer by the length.
        response.set_content_provider(body->size(), real.type.toStdString(),
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset > 0)
                                              return false; // closes the connection mid-body
                                          return sink.write(body->data(), body->size() / 2);
                                      });
        return;
    }
    }
}

} // namespace quillby::sim
