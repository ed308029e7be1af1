/*
 * Works out the service's reply to a request from the accounts, codes, tokens and payment pages
 * that the object holds. A client request passes through answer() in a fixed order: payment pages,
 * the protocol check, sign-in, the token lookup, and then the addresses that belong to one
 * account. control() serves the "/_sim" requests, which read codes and notes and set up changes,
 * limits, subscriptions and faults. Neither takes a lock, although both touch state that the mutex
 * guards, so the caller has to hold it.
 */
#include "CloudSim.h"
#include "CloudSimChecks.h"
#include "SimJson.h"

#include <QJsonArray>
#include <QUrl>

// The service's answers to the client's requests and to the control requests under "/_sim".

namespace quillby::sim {

using namespace detail;

namespace {

// Writes the keys that subscriptionFrom reads. "deleted_on" is left out rather than sent as null
// when no deletion is set.
QJsonObject subscriptionJSON(const SimSubscription& subscription) {
    QJsonObject object{{QStringLiteral("active"), subscription.active},
                       {QStringLiteral("paid_until"), subscription.paidUntil},
                       {QStringLiteral("ends_then"), subscription.endsThen}};
    if (subscription.deletedOn)
        object.insert(QStringLiteral("deleted_on"), *subscription.deletedOn);
    return object;
}

// Anything but an object, such as null or a missing key, means no subscription at all. Inside an
// object, missing keys fall back to false and 0.
std::optional<SimSubscription> subscriptionFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // The values are given by position, so their order must stay that of SimSubscription's fields.
    SimSubscription subscription{object.value(QStringLiteral("active")).toBool(),
                                 object.value(QStringLiteral("paid_until")).toDouble(),
                                 object.value(QStringLiteral("ends_then")).toBool(), std::nullopt};
    // The type is tested first so that an absent date stays unset, while a date of 0 is kept as a
    // real value.
    if (object.value(QStringLiteral("deleted_on")).isDouble())
        subscription.deletedOn = object.value(QStringLiteral("deleted_on")).toDouble();
    return subscription;
}

const QByteArray notFound = detailBody(QStringLiteral("Not found."));

} // namespace

CloudSim::Answer CloudSim::answer(const QString& method, const QStringList& path,
                                  const LoggedRequest& request) {
    const auto refuse = [](int status, const QString& detail) { return Answer{status, detailBody(detail)}; };
    const QString first = path.value(0);

    // The two page addresses come before the protocol check and the token lookup: they are not in
    // the check's route table, so they would be refused with a 400, and a browser that opens them
    // sends no token.
    if (first == QLatin1String("pay") && path.size() == 2 && method == QLatin1String("GET")) {
        const auto found = payments.find(path[1]);
        if (found == payments.end())
            return Answer{404, "<p>No such payment.</p>", "text/html"};
        takePayment(found->second.section(u' ', 0, 0), found->second.section(u' ', 1));
        return Answer{200, "<p>Thank you: your subscription is active.</p>", "text/html"};
    }
    if (first == QLatin1String("manage") && path.size() == 2 && method == QLatin1String("GET"))
        return Answer{200, "<p>Your subscription.</p>", "text/html"};
    if (const auto problem = protocolProblem(request))
        return refuse(400, *problem);

    if (first == QLatin1String("sign-in") && path.size() == 2 && method == QLatin1String("POST")) {
        const auto fields = objectOf(request.body);
        const QString email = fields ? fields->value(QStringLiteral("email")).toString() : QString();
        if (email.isEmpty())
            return refuse(400, QStringLiteral("An e-mail address is needed."));
        if (path[1] == QLatin1String("code")) {
            account(email);
            // A new code replaces the one mailed before, so only the latest can be used to sign
            // in.
            codes[email] = randomDigits(6);
            // The lock is held during this call, so the callback must not call back into a method
            // that takes it.
            if (setup.codeMailed)
                setup.codeMailed(email, codes[email]);
            return Answer{};
        }
        if (path[1] == QLatin1String("verify")) {
            const auto code = codes.find(email);
            // `fields` surely holds an object here, because without one the address would be empty
            // and refused above. A wrong code leaves the stored one in place, so the client can
            // try again.
            if (code == codes.end() || code->second != fields->value(QStringLiteral("code")).toString())
                return refuse(400, QStringLiteral("That code is not right."));
            // A code works once. Each sign-in adds its own token, so one account can be signed in
            // on several devices.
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
    // From here on `account` is this reference and hides the method of the same name.
    Account& account = *found;
    // Skips seven characters, the length of "Bearer ". The address is copied, not referenced,
    // because deleting the account erases the token entry it comes from while still comparing
    // against it.
    const QString email = tokens[request.header(QStringLiteral("Authorization"))->mid(7)];

    if (first == QLatin1String("notes")) {
        if (path.size() == 1 && method == QLatin1String("GET"))
            return notesAnswer(account);
        if (path.size() == 2 && method == QLatin1String("PUT")) {
            const auto body = objectOf(request.body);
            if (!body)
                return refuse(400, QStringLiteral("The note is not JSON."));
            // Replaces the body alone: attachments already stored under this id stay. No recount
            // is needed, since note text does not count towards the storage used.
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
            // An attachment may arrive before its note. The entry made here then has no body, and
            // notesAnswer leaves it out until the note is put.
            Note& note = account.notes[path[1]];
            const qint64 before = note.files.count(path[3]) ? note.files[path[3]].size() : 0;
            // A replaced attachment gives back its old size first. With 900 used, a limit of 1000
            // and an old size of 300, a new one of 400 bytes comes to exactly 1000 and is taken,
            // and one of 401 is refused.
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
            // If the id did not parse, `number` is false, the loop never runs and the reply is the
            // 404 below.
            for (auto it = account.changes.begin(); number && it != account.changes.end(); ++it)
                if (it->value(QStringLiteral("id")).toInteger() == id) {
                    // Erasing invalidates the iterator, so the method must return at once.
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
        // The payment is taken before the reply, so the client still gets a page address but
        // already finds itself subscribed when it next asks.
        if (setup.payAtOnce)
            takePayment(plan, email);
        // The plan comes first and the address after one space, the form that the "pay" branch
        // above splits again.
        return pageAddress(QStringLiteral("pay"), plan + u' ' + email);
    }
    if (path == QStringList{QStringLiteral("manage-subscription")} && method == QLatin1String("POST"))
        return pageAddress(QStringLiteral("manage"), QStringLiteral("manage ") + email);
    if (path == QStringList{QStringLiteral("delete-cloud-copy")} && method == QLatin1String("POST")) {
        // Only notes and their attachments go. The account's changes, tag lists, subscription and
        // limit stay, as do its tokens.
        account.notes.clear();
        recount(account);
        return Answer{};
    }
    if (path == QStringList{QStringLiteral("delete-account")} && method == QLatin1String("POST")) {
        // Every token of the address goes, not just the one that made this request. erase()
        // returns the next iterator, which keeps the loop valid while entries disappear.
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it->second == email ? tokens.erase(it) : std::next(it);
        // `account` refers to the erased entry from here on and must not be used again.
        accounts.erase(email);
        return Answer{};
    }
    return Answer{404, notFound};
}

// Lists only notes that have a body, with attachment ids but no bytes. "used" still includes
// attachments whose note has not been put yet, so it can be more than the listed notes account
// for.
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

// Without a subscription the key is still sent, holding null.
CloudSim::Answer CloudSim::meAnswer(const QString& email, const Account& account) const {
    QJsonObject me{{QStringLiteral("email"), email}};
    me.insert(QStringLiteral("subscription"),
              account.subscription ? QJsonValue(subscriptionJSON(*account.subscription)) : QJsonValue());
    return Answer{200, jsonBytes(me)};
}

// Files `whose` under a fresh random page id and puts the same id into the address, so that a
// later GET of a "pay" page can find the plan and the account.
CloudSim::Answer CloudSim::pageAddress(const QString& kind, const QString& whose) {
    const QString page = randomHex(8);
    payments[page] = whose;
    return Answer{200, jsonBytes({{QStringLiteral("url"), base() + u'/' + kind + u'/' + page}})};
}

// Adds up all attachment sizes afresh instead of adjusting the total, so it has to run after each
// change to an account's files.
void CloudSim::recount(Account& account) {
    account.used = 0;
    for (const auto& [id, note] : account.notes)
        for (const auto& [fileID, bytes] : note.files)
            account.used += bytes.size();
}

// `path` starts after the "/_sim" part. A body that is not a JSON object counts as an empty one,
// so its fields read as empty texts and zeros instead of causing a refusal.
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
    if (what == QLatin1String("notes") && method == QLatin1String("GET"))
        return heldNotes(QUrl::fromPercentEncoding(query.section(u'=', 1).toUtf8()));
    // The requests below all change state, so they are taken by POST alone.
    if (method != QLatin1String("POST"))
        return Answer{404, notFound};
    if (what == QLatin1String("changes")) {
        QJsonObject change = fields.value(QStringLiteral("change")).toObject();
        const qint64 id = nextChangeID++;
        // Overwrites any "id" that the given change brought along, which keeps the ids in the
        // hands of the counter.
        change.insert(QStringLiteral("id"), id);
        account(email).changes.push_back(change);
        return Answer{200, jsonBytes({{QStringLiteral("id"), id}})};
    }
    if (what == QLatin1String("change-ids")) {
        // The next change gets exactly this id: from 50, the next two are 50 and 51.
        nextChangeID = fields.value(QStringLiteral("from")).toInteger();
        return Answer{};
    }
    if (what == QLatin1String("limit")) {
        account(email).limit = fields.value(QStringLiteral("limit")).toInteger();
        return Answer{};
    }
    if (what == QLatin1String("subscription")) {
        // Sending null, or no "subscription" key, takes the subscription away.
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
