#include "CloudSim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <httplib.h>
#include <stdexcept>

namespace quillby::sim {

namespace {

QByteArray jsonBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray detailBody(const QString& detail) {
    return jsonBytes(QJsonObject{{QStringLiteral("detail"), detail}});
}

std::optional<QJsonObject> objectOf(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return digits;
}

QString randomHex(int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    for (char& byte : random)
        byte = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

QJsonObject subscriptionJSON(const SimSubscription& subscription) {
    QJsonObject object{{QStringLiteral("active"), subscription.active},
                       {QStringLiteral("paid_until"), subscription.paidUntil},
                       {QStringLiteral("ends_then"), subscription.endsThen}};
    if (subscription.deletedOn)
        object.insert(QStringLiteral("deleted_on"), *subscription.deletedOn);
    return object;
}

std::optional<SimSubscription> subscriptionFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SimSubscription subscription{object.value(QStringLiteral("active")).toBool(),
                                 object.value(QStringLiteral("paid_until")).toDouble(),
                                 object.value(QStringLiteral("ends_then")).toBool(), std::nullopt};
    if (object.value(QStringLiteral("deleted_on")).isDouble())
        subscription.deletedOn = object.value(QStringLiteral("deleted_on")).toDouble();
    return subscription;
}

const QByteArray notFound = detailBody(QStringLiteral("Not found."));

} // namespace

CloudFault CloudFault::answer(int status, QByteArray body) {
    CloudFault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

CloudFault CloudFault::refusal(int status, const QString& detail) {
    return answer(status, detailBody(detail));
}

CloudFault CloudFault::redirect(const QString& location, int status) {
    CloudFault fault;
    fault.kind = Kind::redirect;
    fault.status = status;
    fault.location = location;
    return fault;
}

CloudFault CloudFault::huge(qint64 size, int status) {
    CloudFault fault;
    fault.kind = Kind::huge;
    fault.status = status;
    fault.size = size;
    return fault;
}

CloudFault CloudFault::silence(double seconds) {
    CloudFault fault;
    fault.kind = Kind::silence;
    fault.seconds = seconds;
    return fault;
}

CloudFault CloudFault::trickle(int pieces, double secondsApart) {
    CloudFault fault;
    fault.kind = Kind::trickle;
    fault.pieces = pieces;
    fault.seconds = secondsApart;
    return fault;
}

CloudFault CloudFault::cut() {
    CloudFault fault;
    fault.kind = Kind::cut;
    return fault;
}

namespace {
const char* const kindNames[] = {"answer", "redirect", "huge", "silence", "trickle", "cut"};
}

QJsonObject CloudFault::json() const {
    return {{QStringLiteral("kind"), QString::fromLatin1(kindNames[int(kind)])},
            {QStringLiteral("status"), status},
            {QStringLiteral("body"), QString::fromUtf8(body)},
            {QStringLiteral("location"), location},
            {QStringLiteral("size"), size},
            {QStringLiteral("seconds"), seconds},
            {QStringLiteral("pieces"), pieces},
            {QStringLiteral("once"), once}};
}

CloudFault CloudFault::fromJSON(const QJsonObject& object) {
    CloudFault fault;
    const QString kind = object.value(QStringLiteral("kind")).toString(QStringLiteral("answer"));
    for (int i = 0; i < int(std::size(kindNames)); ++i)
        if (kind == QLatin1String(kindNames[i]))
            fault.kind = Kind(i);
    fault.status = object.value(QStringLiteral("status")).toInt(200);
    fault.body = object.value(QStringLiteral("body")).toString().toUtf8();
    fault.location = object.value(QStringLiteral("location")).toString();
    fault.size = object.value(QStringLiteral("size")).toInteger();
    fault.seconds = object.value(QStringLiteral("seconds")).toDouble();
    fault.pieces = object.value(QStringLiteral("pieces")).toInt(1);
    fault.once = object.value(QStringLiteral("once")).toBool();
    return fault;
}

std::optional<QString> LoggedRequest::header(const QString& name) const {
    const auto found = headers.find(name.toLower());
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

CloudSim::CloudSim(CloudSimSetup given) : setup(std::move(given)) {
    if (!QHostAddress(setup.host).isLoopback())
        throw std::invalid_argument("the simulated cloud listens on loopback addresses only");
    if (!setup.certificateFile.isEmpty())
        server = std::make_unique<httplib::SSLServer>(setup.certificateFile.toStdString().c_str(),
                                                      setup.keyFile.toStdString().c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid())
        throw std::runtime_error("the simulated cloud could not read its certificate or key");
    load();
    // One request per connection: no idle connection holds the server up when it stops.
    server->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    const std::string host = setup.host.toStdString();
    boundPort = setup.port ? (server->bind_to_port(host, setup.port) ? setup.port : -1)
                           : server->bind_to_any_port(host);
    if (boundPort <= 0)
        throw std::runtime_error("the simulated cloud could not listen on " + host);
    listener = std::thread([this] { server->listen_after_bind(); });
    // A stop before the loop runs would be missed, and the listener never ends.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!setup.stateFolder.isEmpty()) {
        QFile address(QDir(setup.stateFolder).filePath(QStringLiteral("address")));
        if (address.open(QIODevice::WriteOnly | QIODevice::Truncate))
            address.write(base().toUtf8() + '\n');
    }
}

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

    const QString target = request.rawPath.section(u'?', 0, 0);
    const QString query = request.rawPath.section(u'?', 1);
    QStringList path;
    for (const QString& segment : target.split(u'/', Qt::SkipEmptyParts))
        path.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8())));

    Answer real;
    std::optional<CloudFault> fault;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        record(request);
        if (!path.isEmpty() && path.first() == QLatin1String("_sim")) {
            real = control(request.method, path.mid(1), query, request.body);
        } else {
            fault = takeFault(request.method, target);
            if (!fault || fault->kind == CloudFault::Kind::silence ||
                fault->kind == CloudFault::Kind::trickle || fault->kind == CloudFault::Kind::cut)
                real = answer(request.method, path, request);
        }
        save();
    }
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
        if ((it->method.isEmpty() || it->method == method) && (it->path.isEmpty() || it->path == path)) {
            const CloudFault fault = it->fault;
            if (fault.once)
                faults.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

bool CloudSim::pause(double seconds) {
    std::unique_lock lock(mutex);
    return !stopping.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped; });
}

void CloudSim::deliver(const CloudFault& fault, const Answer& real, httplib::Response& response) {
    using Kind = CloudFault::Kind;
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
        const auto body = std::make_shared<std::string>(real.body.toStdString());
        const size_t piece = std::max<size_t>(1, (body->size() + fault.pieces - 1) / size_t(fault.pieces));
        response.set_content_provider(
            body->size(), real.type.toStdString(),
            [this, body, piece, seconds = fault.seconds](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0 && !pause(seconds))
                    return false;
                return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
            });
        return;
    }
    case Kind::cut: {
        const auto body = std::make_shared<std::string>(real.body.toStdString());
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

CloudSim::Answer CloudSim::answer(const QString& method, const QStringList& path,
                                  const LoggedRequest& request) {
    const auto refuse = [](int status, const QString& detail) { return Answer{status, detailBody(detail)}; };
    const QString first = path.value(0);

    if (first == QLatin1String("pay") && path.size() == 2 && method == QLatin1String("GET")) {
        const auto found = payments.find(path[1]);
        if (found == payments.end())
            return Answer{404, "<p>No such payment.</p>", "text/html"};
        const QString plan = found->second.section(u' ', 0, 0);
        const double days = plan == QLatin1String("yearly") ? 365 : 30;
        account(found->second.section(u' ', 1)).subscription = SimSubscription{
            true, double(QDateTime::currentSecsSinceEpoch()) + days * 86400, false, std::nullopt};
        return Answer{200, "<p>Thank you: your subscription is active.</p>", "text/html"};
    }
    if (first == QLatin1String("manage") && path.size() == 2 && method == QLatin1String("GET"))
        return Answer{200, "<p>Your subscription.</p>", "text/html"};

    if (first == QLatin1String("sign-in") && path.size() == 2 && method == QLatin1String("POST")) {
        const auto fields = objectOf(request.body);
        const QString email = fields ? fields->value(QStringLiteral("email")).toString() : QString();
        if (email.isEmpty())
            return refuse(400, QStringLiteral("An e-mail address is needed."));
        if (path[1] == QLatin1String("code")) {
            account(email);
            codes[email] = randomDigits(6);
            return Answer{};
        }
        if (path[1] == QLatin1String("verify")) {
            const auto code = codes.find(email);
            if (code == codes.end() || code->second != fields->value(QStringLiteral("code")).toString())
                return refuse(400, QStringLiteral("That code is not right."));
            codes.erase(code);
            const QString token = randomHex(16);
            tokens[token] = email;
            return Answer{200,
                          jsonBytes({{QStringLiteral("token"), token}, {QStringLiteral("email"), email}})};
        }
    }

    Account* found = accountOf(request);
    if (!found)
        return refuse(401, QStringLiteral("Sign in again."));
    Account& account = *found;
    const QString email = tokens[request.header(QStringLiteral("Authorization"))->mid(7)];

    if (first == QLatin1String("notes")) {
        if (path.size() == 1 && method == QLatin1String("GET"))
            return notesAnswer(account);
        if (path.size() == 2 && method == QLatin1String("PUT")) {
            const auto body = objectOf(request.body);
            if (!body)
                return refuse(400, QStringLiteral("The note is not JSON."));
            account.notes[path[1]].body = *body;
            return Answer{};
        }
        if (path.size() == 2 && method == QLatin1String("DELETE")) {
            if (!account.notes.count(path[1]))
                return refuse(404, QStringLiteral("No such note."));
            account.notes.erase(path[1]);
            recount(account);
            return Answer{};
        }
        if (path.size() == 4 && path[2] == QLatin1String("files") && method == QLatin1String("PUT")) {
            Note& note = account.notes[path[1]];
            const qint64 before = note.files.count(path[3]) ? note.files[path[3]].size() : 0;
            if (account.used - before + request.body.size() > account.limit)
                return refuse(413, QStringLiteral("Your cloud storage is full."));
            note.files[path[3]] = request.body;
            recount(account);
            return Answer{};
        }
    }
    if (first == QLatin1String("changes")) {
        if (path.size() == 1 && method == QLatin1String("GET")) {
            QJsonArray list;
            for (const QJsonObject& change : account.changes)
                list.append(change);
            return Answer{200, jsonBytes({{QStringLiteral("changes"), list}})};
        }
        if (path.size() == 3 && path[2] == QLatin1String("done") && method == QLatin1String("POST")) {
            bool number = false;
            const qint64 id = path[1].toLongLong(&number);
            for (auto it = account.changes.begin(); number && it != account.changes.end(); ++it)
                if (it->value(QStringLiteral("id")).toInteger() == id) {
                    account.changes.erase(it);
                    return Answer{};
                }
            return refuse(404, QStringLiteral("No such change."));
        }
    }
    if (path == QStringList{QStringLiteral("tag-lists")} && method == QLatin1String("PUT")) {
        const auto body = objectOf(request.body);
        if (!body)
            return refuse(400, QStringLiteral("The tag lists are not JSON."));
        account.tagLists = *body;
        return Answer{};
    }
    if (path == QStringList{QStringLiteral("me")} && method == QLatin1String("GET"))
        return meAnswer(email, account);
    if (path == QStringList{QStringLiteral("subscribe")} && method == QLatin1String("POST")) {
        const QString plan =
            objectOf(request.body).value_or(QJsonObject()).value(QStringLiteral("plan")).toString();
        if (plan != QLatin1String("monthly") && plan != QLatin1String("yearly"))
            return refuse(400, QStringLiteral("There is no such plan."));
        return pageAddress(QStringLiteral("pay"), plan + u' ' + email);
    }
    if (path == QStringList{QStringLiteral("manage-subscription")} && method == QLatin1String("POST"))
        return pageAddress(QStringLiteral("manage"), QStringLiteral("manage ") + email);
    if (path == QStringList{QStringLiteral("delete-cloud-copy")} && method == QLatin1String("POST")) {
        account.notes.clear();
        recount(account);
        return Answer{};
    }
    if (path == QStringList{QStringLiteral("delete-account")} && method == QLatin1String("POST")) {
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it->second == email ? tokens.erase(it) : std::next(it);
        accounts.erase(email);
        return Answer{};
    }
    return Answer{404, notFound};
}

CloudSim::Answer CloudSim::notesAnswer(const Account& account) const {
    QJsonArray list;
    for (const auto& [id, note] : account.notes) {
        if (!note.body)
            continue;
        QStringList files;
        for (const auto& [fileID, bytes] : note.files)
            files.append(fileID);
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("mark"), note.body->value(QStringLiteral("mark"))},
                                {QStringLiteral("files"), QJsonArray::fromStringList(files)}});
    }
    return Answer{200, jsonBytes({{QStringLiteral("notes"), list},
                                  {QStringLiteral("used"), account.used},
                                  {QStringLiteral("limit"), account.limit}})};
}

CloudSim::Answer CloudSim::meAnswer(const QString& email, const Account& account) const {
    QJsonObject me{{QStringLiteral("email"), email}};
    me.insert(QStringLiteral("subscription"),
              account.subscription ? QJsonValue(subscriptionJSON(*account.subscription)) : QJsonValue());
    return Answer{200, jsonBytes(me)};
}

CloudSim::Answer CloudSim::pageAddress(const QString& kind, const QString& whose) {
    const QString page = randomHex(8);
    payments[page] = whose;
    return Answer{200, jsonBytes({{QStringLiteral("url"), base() + u'/' + kind + u'/' + page}})};
}

void CloudSim::recount(Account& account) {
    account.used = 0;
    for (const auto& [id, note] : account.notes)
        for (const auto& [fileID, bytes] : note.files)
            account.used += bytes.size();
}

CloudSim::Answer CloudSim::control(const QString& method, const QStringList& path, const QString& query,
                                   const QByteArray& body) {
    const QJsonObject fields = objectOf(body).value_or(QJsonObject());
    const QString email = fields.value(QStringLiteral("email")).toString();
    const QString what = path.value(0);
    if (what == QLatin1String("code") && method == QLatin1String("GET")) {
        const QString asked = QUrl::fromPercentEncoding(query.section(u'=', 1).toUtf8());
        const auto found = codes.find(asked);
        if (found == codes.end())
            return Answer{404, detailBody(QStringLiteral("No code was sent to that address."))};
        return Answer{200, jsonBytes({{QStringLiteral("code"), found->second}})};
    }
    if (method != QLatin1String("POST"))
        return Answer{404, notFound};
    if (what == QLatin1String("changes")) {
        QJsonObject change = fields.value(QStringLiteral("change")).toObject();
        const qint64 id = nextChangeID++;
        change.insert(QStringLiteral("id"), id);
        account(email).changes.push_back(change);
        return Answer{200, jsonBytes({{QStringLiteral("id"), id}})};
    }
    if (what == QLatin1String("change-ids")) {
        nextChangeID = fields.value(QStringLiteral("from")).toInteger();
        return Answer{};
    }
    if (what == QLatin1String("limit")) {
        account(email).limit = fields.value(QStringLiteral("limit")).toInteger();
        return Answer{};
    }
    if (what == QLatin1String("subscription")) {
        account(email).subscription = subscriptionFrom(fields.value(QStringLiteral("subscription")));
        return Answer{};
    }
    if (what == QLatin1String("fault")) {
        faults.push_back({fields.value(QStringLiteral("method")).toString(),
                          fields.value(QStringLiteral("path")).toString(),
                          CloudFault::fromJSON(fields.value(QStringLiteral("fault")).toObject())});
        return Answer{};
    }
    if (what == QLatin1String("clear-faults")) {
        faults.clear();
        return Answer{};
    }
    return Answer{404, notFound};
}

} // namespace quillby::sim
