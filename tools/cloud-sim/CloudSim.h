#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace quillby::sim {

// How one request is answered out of the ordinary.
struct CloudFault {
    enum class Kind {
        answer,   // `status` with `body` as it is, in place of the real answer
        redirect, // `status` (a 3xx) pointing at `location`
        huge,     // `status` with a body of `size` bytes
        silence,  // nothing for `seconds`, then the real answer
        trickle,  // the real answer in `pieces` pieces, `seconds` apart
        cut,      // the real answer's status line and headers, then half its body, then the connection closes
    };

    Kind kind = Kind::answer;
    int status = 200;
    QByteArray body;
    QString location;
    qint64 size = 0;
    double seconds = 0;
    int pieces = 1;
    // The fault goes after one request.
    bool once = false;

    static CloudFault answer(int status, QByteArray body = {});
    // A JSON refusal {"detail": detail}.
    static CloudFault refusal(int status, const QString& detail);
    static CloudFault redirect(const QString& location, int status = 307);
    static CloudFault huge(qint64 size, int status = 200);
    static CloudFault silence(double seconds);
    static CloudFault trickle(int pieces, double secondsApart);
    static CloudFault cut();

    QJsonObject json() const;
    static CloudFault fromJSON(const QJsonObject& object);
};

// One request as it arrived.
struct LoggedRequest {
    QString method;
    // The request target as sent, still percent-encoded.
    QString rawPath;
    std::multimap<QString, QString> headers; // names in lower case
    QByteArray body;
    QString bodyDigest;

    std::optional<QString> header(const QString& name) const;
};

struct CloudSimSetup {
    // Always a loopback address.
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port
    // With both, the service speaks HTTPS.
    QString certificateFile;
    QString keyFile;
    // Where the state is kept between runs, with the request log; empty: in memory only.
    QString stateFolder;
    // Told of each sign-in code as it is mailed; called with the service's lock held.
    std::function<void(const QString& email, const QString& code)> codeMailed;
    // A subscription is taken as soon as its pay page is asked for, as if paid at once.
    bool payAtOnce = false;
    // Told of each request as it arrives, before it is answered; called on the server's thread without
    // the service's lock.
    std::function<void(const LoggedRequest& request)> requestArrived;
};

struct SimSubscription {
    bool active = false;
    double paidUntil = 0;
    bool endsThen = false;
    std::optional<double> deletedOn;
};

// A simulated cloud service on a loopback address: accounts signed in by e-mailed codes, notes and their
// attachment bytes, storage used and a limit, AI changes, tag lists and a subscription, with switchable
// faults. Thread-safe: requests are served on the server's threads, tests call in from theirs.
class CloudSim {
public:
    // The storage of an account until setLimit: the 5 GB that the plan offers.
    static constexpr qint64 defaultLimit = 5'000'000'000;

    explicit CloudSim(CloudSimSetup setup = {});
    ~CloudSim();
    CloudSim(const CloudSim&) = delete;
    CloudSim& operator=(const CloudSim&) = delete;

    // "http://127.0.0.1:PORT" or "https://…".
    QString base() const;
    int port() const { return boundPort; }

    // A fault for the requests of one method ("" for all) to one raw path ("" for all).
    void setFault(const QString& method, const QString& path, const CloudFault& fault);
    void clearFaults();

    std::vector<LoggedRequest> log() const;
    void clearLog();

    // The last code mailed to the address.
    std::optional<QString> lastCode(const QString& email) const;
    // Makes the account if needed and answers a fresh token for it, as a sign-in would.
    QString signedIn(const QString& email);
    // Adds an AI change (its id is given here) and answers the id.
    qint64 addChange(const QString& email, QJsonObject change);
    // The next change ids count up from here.
    void setNextChangeID(qint64 id);
    void setLimit(const QString& email, qint64 limit);
    void setSubscription(const QString& email, const std::optional<SimSubscription>& subscription);

    // What the account holds, for tests to look at: the stored note bodies by id, and attachment bytes.
    std::map<QString, QJsonObject> notes(const QString& email) const;
    std::map<QString, QByteArray> files(const QString& email, const QString& noteID) const;
    std::optional<QJsonObject> tagLists(const QString& email) const;
    std::optional<SimSubscription> subscription(const QString& email) const;
    qint64 used(const QString& email) const;
    bool hasAccount(const QString& email) const;

private:
    struct Note {
        std::optional<QJsonObject> body; // absent until the note itself was put
        std::map<QString, QByteArray> files;
    };
    struct Account {
        std::map<QString, Note> notes;
        qint64 used = 0;
        qint64 limit = defaultLimit;
        std::vector<QJsonObject> changes;
        std::optional<QJsonObject> tagLists;
        std::optional<SimSubscription> subscription;
    };
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        QByteArray type = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };
    struct FaultEntry {
        QString method;
        QString path;
        CloudFault fault;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    Answer answer(const QString& method, const QStringList& path, const LoggedRequest& request);
    Answer control(const QString& method, const QStringList& path, const QString& query,
                   const QByteArray& body);
    std::optional<CloudFault> takeFault(const QString& method, const QString& path);
    void deliver(const CloudFault& fault, const Answer& real, httplib::Response& response);
    // Waits, or less when the service stops; false when it stops.
    bool pause(double seconds);

    Account* accountOf(const LoggedRequest& request);
    Account& account(const QString& email);
    const Account* findAccount(const QString& email) const;
    Answer notesAnswer(const Account& account) const;
    Answer meAnswer(const QString& email, const Account& account) const;
    Answer pageAddress(const QString& kind, const QString& email);
    void takePayment(const QString& plan, const QString& email);
    // What the account holds, for a person: each note's id, title, tags and files with their sizes.
    Answer heldNotes(const QString& email) const;
    void recount(Account& account);

    void load();
    void save() const;
    void record(const LoggedRequest& request) const;

    CloudSimSetup setup;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int boundPort = 0;

    // Guards everything below.
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<QString, Account> accounts;
    std::map<QString, QString> codes;    // e-mail → last code
    std::map<QString, QString> tokens;   // token → e-mail
    std::map<QString, QString> payments; // page id → e-mail and plan, as "plan email"
    qint64 nextChangeID = 1;
    std::vector<FaultEntry> faults;
    std::vector<LoggedRequest> requests;
};

} // namespace quillby::sim
