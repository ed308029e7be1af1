/*
 * Writes the accounts, codes, tokens, pages and change counter to one JSON file and rebuilds them
 * from it, and appends a line for each recorded request to a log beside it. load() must read the
 * same keys that save() writes, so a change to one needs the same change in the other. The used
 * storage is not kept but counted again from the loaded files. Without a state folder all three
 * methods do nothing, and the service lives in memory only.
 */
#include "CloudSim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

// Keeping the service's state in its folder between runs, and its request log.

namespace quillby::sim {

namespace {

QJsonObject stringMap(const std::map<QString, QString>& map) {
    QJsonObject object;
    for (const auto& [key, value] : map)
        object.insert(key, value);
    return object;
}

// A value that is not a string becomes an empty string instead of being dropped.
std::map<QString, QString> stringMapFrom(const QJsonObject& object) {
    std::map<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map[it.key()] = it.value().toString();
    return map;
}

} // namespace

// Writes the whole state each time, not just what changed.
void CloudSim::save() const {
    if (setup.stateFolder.isEmpty())
        return;
    QJsonObject saved;
    for (const auto& [email, account] : accounts) {
        QJsonObject notes;
        for (const auto& [id, note] : account.notes) {
            QJsonObject files;
            // JSON text cannot hold arbitrary bytes, so the files are kept as base64, which makes
            // 4 characters of every 3 bytes.
            for (const auto& [fileID, bytes] : note.files)
                files.insert(fileID, QString::fromLatin1(bytes.toBase64()));
            QJsonObject kept{{QStringLiteral("files"), files}};
            // The key is left out for a note that has files but no body yet, so that load() can
            // tell this from an empty body.
            if (note.body)
                kept.insert(QStringLiteral("body"), *note.body);
            notes.insert(id, kept);
        }
        QJsonArray changes;
        for (const QJsonObject& change : account.changes)
            changes.append(change);
        QJsonObject kept{{QStringLiteral("notes"), notes},
                         {QStringLiteral("limit"), account.limit},
                         {QStringLiteral("changes"), changes}};
        if (account.tagLists)
            kept.insert(QStringLiteral("tagLists"), *account.tagLists);
        if (account.subscription) {
            QJsonObject subscription{{QStringLiteral("active"), account.subscription->active},
                                     {QStringLiteral("paidUntil"), account.subscription->paidUntil},
                                     {QStringLiteral("endsThen"), account.subscription->endsThen}};
            if (account.subscription->deletedOn)
                subscription.insert(QStringLiteral("deletedOn"), *account.subscription->deletedOn);
            kept.insert(QStringLiteral("subscription"), subscription);
        }
        saved.insert(email, kept);
    }
    // The payments map is stored under "pages", and load() looks for it by that name.
    const QJsonObject state{{QStringLiteral("accounts"), saved},
                            {QStringLiteral("codes"), stringMap(codes)},
                            {QStringLiteral("tokens"), stringMap(tokens)},
                            {QStringLiteral("pages"), stringMap(payments)},
                            {QStringLiteral("nextChangeID"), nextChangeID}};
    // QSaveFile writes to a temporary file and puts it in place of the old one only on commit(),
    // so an interrupted or failed write leaves the former state readable.
    QSaveFile file(QDir(setup.stateFolder).filePath(QStringLiteral("state.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(state).toJson());
        file.commit();
    }
}

// Expects to start from empty accounts: saved changes are appended, so loading twice would list
// them twice. The codes, tokens and payments are replaced as a whole.
void CloudSim::load() {
    if (setup.stateFolder.isEmpty())
        return;
    // Made before anything is read, because save() and record() open files in this folder and do
    // not create it themselves.
    QDir().mkpath(setup.stateFolder);
    QFile file(QDir(setup.stateFolder).filePath(QStringLiteral("state.json")));
    // On a first run there is no file yet, and the members keep their initial values.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that does not parse gives an empty object, so no accounts are loaded and the counter
    // below falls back to 1.
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject saved = state.value(QStringLiteral("accounts")).toObject();
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        const QJsonObject kept = it.value().toObject();
        Account& account = accounts[it.key()];
        const QJsonObject notes = kept.value(QStringLiteral("notes")).toObject();
        for (auto n = notes.begin(); n != notes.end(); ++n) {
            Note& note = account.notes[n.key()];
            const QJsonObject keptNote = n.value().toObject();
            // The body stays unset unless one was saved, which keeps the note out of the client's
            // list as before.
            if (keptNote.value(QStringLiteral("body")).isObject())
                note.body = keptNote.value(QStringLiteral("body")).toObject();
            const QJsonObject files = keptNote.value(QStringLiteral("files")).toObject();
            for (auto f = files.begin(); f != files.end(); ++f)
                note.files[f.key()] = QByteArray::fromBase64(f.value().toString().toLatin1());
        }
        // If no limit was saved, the account keeps the one it was created with.
        account.limit = kept.value(QStringLiteral("limit")).toInteger(account.limit);
        for (const QJsonValue& change : kept.value(QStringLiteral("changes")).toArray())
            account.changes.push_back(change.toObject());
        if (kept.value(QStringLiteral("tagLists")).isObject())
            account.tagLists = kept.value(QStringLiteral("tagLists")).toObject();
        if (kept.value(QStringLiteral("subscription")).isObject()) {
            const QJsonObject s = kept.value(QStringLiteral("subscription")).toObject();
            account.subscription = SimSubscription{
                s.value(QStringLiteral("active")).toBool(), s.value(QStringLiteral("paidUntil")).toDouble(),
                s.value(QStringLiteral("endsThen")).toBool(), std::nullopt};
            // Checked by type so that a missing date stays unset instead of becoming 0.
            if (s.value(QStringLiteral("deletedOn")).isDouble())
                account.subscription->deletedOn = s.value(QStringLiteral("deletedOn")).toDouble();
        }
        // Must come after the files are in place, since the total is taken from them.
        recount(account);
    }
    codes = stringMapFrom(state.value(QStringLiteral("codes")).toObject());
    tokens = stringMapFrom(state.value(QStringLiteral("tokens")).toObject());
    payments = stringMapFrom(state.value(QStringLiteral("pages")).toObject());
    nextChangeID = state.value(QStringLiteral("nextChangeID")).toInteger(1);
}

// Opens the log anew for each request and appends, so earlier runs' lines stay. If it cannot be
// opened, the request goes unlogged without an error.
void CloudSim::record(const LoggedRequest& request) const {
    if (setup.stateFolder.isEmpty())
        return;
    QFile file(QDir(setup.stateFolder).filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A line holds the UTC time with milliseconds, the method and the path as received, then each
    // header as "name: value;", and last the digest that stands in for the body.
    QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + request.method +
                   u' ' + request.rawPath;
    for (const auto& [name, value] : request.headers)
        line += u' ' + name + QStringLiteral(": ") + value + u';';
    line += QStringLiteral(" body sha256 ") + request.bodyDigest + u'\n';
    file.write(line.toUtf8());
}

} // namespace quillby::sim
