/*
 * Compares a logged request with a table of the addresses the service knows and returns the first
 * problem found as a sentence, or nothing when the request is well formed. protocolProblem finds
 * the route by its path and method, then checks the ids in the path, the absence of a token on
 * sign-in requests, and last the body. It keeps no state besides the constant table and looks up
 * no accounts, so whether a token is valid or a note exists is left to the caller.
 */
#include "CloudSimChecks.h"

#include "CloudSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <initializer_list>
#include <vector>

// The service's strictness: a request that a correct client never sends is refused with a 400, so that the
// tests of the client cannot pass while it sends malformed requests.

namespace quillby::sim::detail {

namespace {

enum class Body { none, json, bytes };
enum class Type { text, texts, number, boolean, files };

// One key of a JSON body. An optional key may be missing, but when present it must still have its
// type.
struct Key {
    const char* name;
    Type type;
    bool required = true;
};

struct Route {
    const char* method;
    // Fixed words; "{id}" is a note or attachment id, "{number}" a change id.
    std::vector<const char*> path;
    // With `none`, even a Content-Type header without a body is refused.
    Body body;
    // The keys of a JSON body; no others are taken.
    std::vector<Key> keys = {};
    // Only the two sign-in requests go without a token.
    bool token = true;
};

// Built once, on the first call. An address that CloudSim::answer handles after its protocol check
// needs a row here too, or it is refused with a 400 before it gets there.
const std::vector<Route>& routes() {
    static const std::vector<Route> all = {
        {"POST", {"sign-in", "code"}, Body::json, {{"email", Type::text}}, false},
        {"POST",
         {"sign-in", "verify"},
         Body::json,
         {{"email", Type::text}, {"code", Type::text}, {"device", Type::text}},
         false},
        {"GET", {"notes"}, Body::none},
        {"PUT",
         {"notes", "{id}"},
         Body::json,
         {{"mark", Type::text},
          {"title", Type::text},
          {"text", Type::text},
          {"tags", Type::texts},
          {"created", Type::number, false},
          {"modified", Type::number, false},
          {"archived", Type::boolean},
          {"files", Type::files}}},
        {"DELETE", {"notes", "{id}"}, Body::none},
        {"PUT", {"notes", "{id}", "files", "{id}"}, Body::bytes},
        {"GET", {"changes"}, Body::none},
        {"POST", {"changes", "{number}", "done"}, Body::none},
        {"PUT", {"tag-lists"}, Body::json, {{"sync", Type::texts}, {"exclude", Type::texts}}},
        {"GET", {"me"}, Body::none},
        {"POST", {"subscribe"}, Body::json, {{"plan", Type::text}}},
        {"POST", {"manage-subscription"}, Body::none},
        {"POST", {"delete-cloud-copy"}, Body::none},
        {"POST", {"delete-account"}, Body::none},
    };
    return all;
}

// Looks at the first character only, so a fixed word must not begin with "{".
bool isPlaceholder(const char* word) {
    return word[0] == '{';
}

// Whether the path's fixed words are the route's, whatever its ids hold.
bool samePlaces(const Route& route, const QStringList& segments) {
    // Comparing the lengths first keeps the indexing below within both lists.
    if (size_t(segments.size()) != route.path.size())
        return false;
    for (size_t i = 0; i < route.path.size(); ++i) {
        if (!isPlaceholder(route.path[i]) && segments[qsizetype(i)] != QLatin1String(route.path[i]))
            return false;
    }
    return true;
}

// Change numbers are judged as sent and ids after percent-decoding, so "%2E%2E" is refused just
// like "..".
std::optional<QString> segmentProblem(const char* word, const QString& raw) {
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toUtf8()));
    if (QLatin1String(word) == QLatin1String("{number}")) {
        bool number = false;
        raw.toLongLong(&number);
        // toLongLong by itself would take "+7" or a number with spaces around it, hence the two
        // extra tests. It fails on a number too large for 64 bits.
        if (!number || raw.startsWith(u'+') || raw.trimmed() != raw)
            return QStringLiteral("A change is named by its number.");
        return std::nullopt;
    }
    if (decoded.isEmpty() || decoded == QLatin1String(".") || decoded == QLatin1String("..") ||
        decoded.contains(QChar(0)))
        return QStringLiteral("That id cannot name a note or an attachment.");
    return std::nullopt;
}

// An empty array passes both as a list of texts and as a list of files.
bool hasType(const QJsonValue& value, Type type) {
    const auto allTexts = [](const QJsonArray& list) {
        for (const QJsonValue& item : list) {
            if (!item.isString())
                return false;
        }
        return true;
    };
    switch (type) {
    case Type::text:
        return value.isString();
    case Type::texts:
        return value.isArray() && allTexts(value.toArray());
    case Type::number:
        return value.isDouble();
    case Type::boolean:
        return value.isBool();
    case Type::files:
        if (!value.isArray())
            return false;
        for (const QJsonValue& item : value.toArray()) {
            const QJsonObject file = item.toObject();
            // Two keys in total, with "id" and "name" both found as texts, leaves no room for a
            // third. An item that is not an object is refused as well.
            if (!item.isObject() || file.size() != 2 || !file.value(QStringLiteral("id")).isString() ||
                !file.value(QStringLiteral("name")).isString())
                return false;
        }
        return true;
    }
    return false;
}

// The words complete the sentence "\"%1\" must be %2." in keysProblem.
QString typeName(Type type) {
    switch (type) {
    case Type::text:
        return QStringLiteral("a text");
    case Type::texts:
        return QStringLiteral("a list of texts");
    case Type::number:
        return QStringLiteral("a number");
    case Type::boolean:
        return QStringLiteral("true or false");
    case Type::files:
        return QStringLiteral("a list of files, each with a text \"id\" and \"name\" and nothing else");
    }
    return {};
}

// Unknown keys are reported before missing or mistyped ones, so a misspelt key is named as it was
// sent instead of showing up as a lacking one.
std::optional<QString> keysProblem(const QJsonObject& object, const std::vector<Key>& keys) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const Key& key : keys)
            known = known || it.key() == QLatin1String(key.name);
        if (!known)
            return QStringLiteral("The body holds the unknown key \"%1\".").arg(it.key());
    }
    for (const Key& key : keys) {
        const QString name = QLatin1String(key.name);
        if (!object.contains(name)) {
            if (key.required)
                return QStringLiteral("The body lacks \"%1\".").arg(name);
            continue;
        }
        // An absent optional value is left out, never sent as null.
        if (!hasType(object.value(name), key.type))
            return QStringLiteral("\"%1\" must be %2.").arg(name, typeName(key.type));
    }
    return std::nullopt;
}

// Drops parameters and letter case: "Application/JSON; charset=utf-8" becomes "application/json".
// A missing header gives an empty text, which matches neither expected type.
QString mediaType(const LoggedRequest& request) {
    return request.header(QStringLiteral("Content-Type"))
        .value_or(QString())
        .section(u';', 0, 0)
        .trimmed()
        .toLower();
}

std::optional<QString> bodyProblem(const Route& route, const LoggedRequest& request) {
    const QString type = mediaType(request);
    switch (route.body) {
    case Body::none:
        if (!request.body.isEmpty() || request.header(QStringLiteral("Content-Type")))
            return QStringLiteral("This request carries no body.");
        return std::nullopt;
    // Only the type is checked, so an attachment of zero bytes is allowed.
    case Body::bytes:
        if (type != QLatin1String("application/octet-stream"))
            return QStringLiteral("An attachment is sent as application/octet-stream.");
        return std::nullopt;
    case Body::json: {
        if (type != QLatin1String("application/json"))
            return QStringLiteral("The body is sent as application/json.");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        // An array at the top level parses without error, so being an object is tested separately.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return QStringLiteral("The body is not a JSON object.");
        return keysProblem(document.object(), route.keys);
    }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> protocolProblem(const LoggedRequest& request) {
    // This comes before the path is split, since a query would otherwise end up as part of the
    // last segment.
    if (request.rawPath.contains(u'?'))
        return QStringLiteral("The service's addresses take no query.");
    if (!request.rawPath.startsWith(u'/'))
        return QStringLiteral("There is no such address.");
    // Empty segments count: "/notes/" names no note.
    const QStringList segments = request.rawPath.mid(1).split(u'/');
    const Route* found = nullptr;
    // Tells a wrong method from a wrong address: DELETE on "/me" matches the place but no method,
    // while "/you" matches nothing.
    bool place = false;
    for (const Route& route : routes()) {
        if (!samePlaces(route, segments))
            continue;
        place = true;
        // The search goes on past a row with another method, because "notes/{id}" has one row for
        // PUT and another for DELETE.
        if (request.method == QLatin1String(route.method))
            found = &route;
    }
    if (!found) {
        return place ? QStringLiteral("That method is not taken at this address.")
                     : QStringLiteral("There is no such address.");
    }
    for (size_t i = 0; i < found->path.size(); ++i) {
        if (!isPlaceholder(found->path[i]))
            continue;
        if (const auto problem = segmentProblem(found->path[i], segments[qsizetype(i)]))
            return problem;
    }
    // Only a token that should not be there is a problem here. A missing one on the other routes
    // passes, and CloudSim::answer replies to it with a 401.
    if (!found->token && request.header(QStringLiteral("Authorization")))
        return QStringLiteral("The sign-in requests carry no token.");
    return bodyProblem(*found, request);
}

} // namespace quillby::sim::detail
