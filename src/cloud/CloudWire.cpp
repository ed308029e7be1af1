/*
 * Turns the service's JSON answers into records and records into JSON, and checks the ids, tokens,
 * addresses and refusal texts that pass between the two sides. Each decoder takes its bytes
 * through `topObject` into a `Fields`, whose getters throw at the first value that does not fit,
 * so a caller gets a whole record or an exception, not a half-filled one. The subscription answer
 * has its keys renamed in between. `refusalMessage` is the lenient path: it reads a body that may
 * not be JSON at all and falls back to a fixed sentence instead of throwing. Nothing is kept
 * between calls, so they need no order.
 */
#include "CloudWire.h"

#include "CloudRefusal.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace quillby {

namespace {

// Being [[noreturn]], it lets the checks below go on without an else: past the `if`, the value is
// known to have the right type.
[[noreturn]] void unreadable() {
    throw CloudRefusal::unreadable();
}

// Empty input fails as a parse error, and valid JSON with another top level, such as `[]`, is
// refused too.
QJsonObject topObject(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        unreadable();
    return document.object();
}

// The keys of one JSON object, read strictly.
class Fields {
public:
    explicit Fields(QJsonObject object) : object(std::move(object)) {}

    QString text(const QString& key) const { return textOf(required(key)); }
    // Only an absent or null key gives none; a value that is there but is not a string still
    // throws.
    std::optional<QString> optionalText(const QString& key) const {
        const auto value = optional(key);
        return value ? std::optional(textOf(*value)) : std::nullopt;
    }
    bool boolean(const QString& key) const {
        const QJsonValue value = required(key);
        if (!value.isBool())
            unreadable();
        return value.toBool();
    }
    double number(const QString& key) const { return numberOf(required(key)); }
    std::optional<double> optionalNumber(const QString& key) const {
        const auto value = optional(key);
        return value ? std::optional(numberOf(*value)) : std::nullopt;
    }
    // Read as an integer, never through a double, so every int64 survives; a fraction is unreadable.
    qint64 integer(const QString& key) const {
        const QJsonValue value = required(key);
        // `toInteger` returns its default when the value is no exact integer, so two different
        // defaults expose that case: 2.5 gives 0 and then 1 and is refused, while a real 0 gives 0
        // both times and passes.
        const qint64 one = value.toInteger(0);
        if (!value.isDouble() || one != value.toInteger(1))
            unreadable();
        return one;
    }
    QStringList texts(const QString& key) const { return textsOf(required(key)); }
    std::optional<QStringList> optionalTexts(const QString& key) const {
        const auto value = optional(key);
        return value ? std::optional(textsOf(*value)) : std::nullopt;
    }
    QJsonArray array(const QString& key) const {
        const QJsonValue value = required(key);
        if (!value.isArray())
            unreadable();
        return value.toArray();
    }
    std::optional<QJsonObject> optionalObject(const QString& key) const {
        const auto value = optional(key);
        if (!value)
            return std::nullopt;
        if (!value->isObject())
            unreadable();
        return value->toObject();
    }

private:
    // `value` gives Undefined for an absent key and Null for a JSON null, and both count as
    // missing. An empty string or an empty array is a value and passes.
    QJsonValue required(const QString& key) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            unreadable();
        return value;
    }
    std::optional<QJsonValue> optional(const QString& key) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return value;
    }
    static QString textOf(const QJsonValue& value) {
        if (!value.isString())
            unreadable();
        return value.toString();
    }
    static double numberOf(const QJsonValue& value) {
        if (!value.isDouble())
            unreadable();
        return value.toDouble();
    }
    // One item that is not a string refuses the whole list; an empty array gives an empty list.
    static QStringList textsOf(const QJsonValue& value) {
        if (!value.isArray())
            unreadable();
        QStringList list;
        for (const QJsonValue& item : value.toArray())
            list.append(textOf(item));
        return list;
    }

    QJsonObject object;
};

Fields objectAt(const QJsonValue& value) {
    if (!value.isObject())
        unreadable();
    return Fields(value.toObject());
}

// Declared ahead because `camelKeysOf` and `camelKeys` call each other, which carries the renaming
// through nested objects and arrays.
QJsonValue camelKeys(const QJsonValue& value);

QJsonObject camelKeysOf(const QJsonObject& object) {
    QJsonObject converted;
    // Two keys that turn into the same name, such as "paidUntil" and "paid_until", end as one
    // entry: the one visited later replaces the other.
    for (auto it = object.begin(); it != object.end(); ++it)
        converted.insert(camelFromSnake(it.key()), camelKeys(it.value()));
    return converted;
}

QJsonValue camelKeys(const QJsonValue& value) {
    if (value.isObject())
        return camelKeysOf(value.toObject());
    if (value.isArray()) {
        QJsonArray converted;
        for (const QJsonValue& item : value.toArray())
            converted.append(camelKeys(item));
        return converted;
    }
    return value;
}

// The date must be present, since it is dereferenced unchecked; `encodeNote` tests it first. JSON
// has no form for NaN or infinity, and Qt would write null in their place.
QJsonValue finiteDate(const std::optional<Seconds>& date) {
    if (!std::isfinite(*date))
        throw CloudRefusal::said(QStringLiteral("The note's dates could not be written for the cloud."));
    return *date;
}

} // namespace

CloudPass decodePass(const QByteArray& data) {
    const Fields fields(topObject(data));
    CloudPass pass{fields.text(QStringLiteral("token")), fields.text(QStringLiteral("email"))};
    // A line break in the token would add header lines of the service's choosing to every request.
    if (!isSendableToken(pass.token))
        unreadable();
    return pass;
}

// Percent-encoding leaves dots as they are, so "." and ".." would still act as path steps. An id
// such as "a/b" passes, because encoding covers its slash.
bool isSendableID(const QString& id) {
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(QChar(0));
}

bool isSendableToken(const QString& token) {
    // The test for empty is needed because `all_of` is true for no characters. The range is 0x21
    // to 0x7e, so a space, a control character or "é" fails.
    return !token.isEmpty() &&
           std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c > u' ' && c < u'\x7f'; });
}

CloudHolding decodeHolding(const QByteArray& data) {
    const Fields fields(topObject(data));
    CloudHolding holding;
    for (const QJsonValue& item : fields.array(QStringLiteral("notes"))) {
        const Fields note = objectAt(item);
        holding.notes.append({note.text(QStringLiteral("id")), note.text(QStringLiteral("mark")),
                              note.texts(QStringLiteral("files"))});
    }
    holding.used = fields.integer(QStringLiteral("used"));
    holding.limit = fields.integer(QStringLiteral("limit"));
    return holding;
}

QList<CloudChange> decodeChanges(const QByteArray& data) {
    const Fields fields(topObject(data));
    QList<CloudChange> changes;
    for (const QJsonValue& item : fields.array(QStringLiteral("changes"))) {
        const Fields change = objectAt(item);
        // The values are matched by position. Many are optional strings, so swapping two of them
        // would still compile and would put text into the wrong field.
        changes.append({
            change.integer(QStringLiteral("id")),
            change.optionalText(QStringLiteral("note_id")),
            change.text(QStringLiteral("kind")),
            change.optionalText(QStringLiteral("title")),
            change.optionalText(QStringLiteral("text")),
            change.optionalTexts(QStringLiteral("tags")),
            change.optionalText(QStringLiteral("find")),
            change.optionalText(QStringLiteral("replace")),
            change.optionalText(QStringLiteral("result")),
            change.optionalText(QStringLiteral("by")),
        });
    }
    return changes;
}

std::optional<CloudSubscription> decodeSubscriptionAnswer(const QByteArray& data) {
    // Renaming comes first, so the lookups below must use camel case: the service's "paid_until"
    // is found only as "paidUntil".
    const Fields answer(camelKeysOf(topObject(data)));
    const auto object = answer.optionalObject(QStringLiteral("subscription"));
    if (!object)
        return std::nullopt;
    const Fields fields(*object);
    return CloudSubscription{
        fields.boolean(QStringLiteral("active")), fields.number(QStringLiteral("paidUntil")),
        fields.boolean(QStringLiteral("endsThen")), fields.optionalNumber(QStringLiteral("deletedOn"))};
}

QUrl decodePageAddress(const QByteArray& data) {
    const QUrl address(Fields(topObject(data)).text(QStringLiteral("url")), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || !allowedAddress(address))
        unreadable();
    return address;
}

QByteArray encodePass(const CloudPass& pass) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("token"), pass.token}, {QStringLiteral("email"), pass.email}})
        .toJson(QJsonDocument::Compact);
}

QByteArray encodeNote(const CloudNote& note) {
    QJsonArray files;
    for (const CloudNote::File& file : note.files)
        files.append(QJsonObject{{QStringLiteral("id"), file.id}, {QStringLiteral("name"), file.name}});
    QJsonObject object{
        {QStringLiteral("mark"), note.mark},
        {QStringLiteral("title"), note.title},
        {QStringLiteral("text"), note.text},
        {QStringLiteral("tags"), QJsonArray::fromStringList(note.tags)},
        {QStringLiteral("archived"), note.archived},
        {QStringLiteral("files"), files},
    };
    if (note.created)
        object.insert(QStringLiteral("created"), finiteDate(note.created));
    if (note.modified)
        object.insert(QStringLiteral("modified"), finiteDate(note.modified));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString refusalMessage(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // For a body that is not an object, `object()` is empty and `detail` Undefined, so this line
    // is harmless before the check below.
    const QJsonValue detail = document.object().value(QStringLiteral("detail"));
    if (!document.isObject() || !detail.isString())
        return CloudRefusal::genericText;
    const QString shown = readableDetail(detail.toString());
    // Trimming serves only the test: a detail of two line breaks becomes two spaces and gives the
    // generic sentence, while a text with words keeps its outer spaces.
    return shown.trimmed().isEmpty() ? CloudRefusal::genericText : shown;
}

QString readableDetail(const QString& detail) {
    QString kept;
    for (const QChar c : detail) {
        if (c.category() == QChar::Other_Control) {
            // A line break or tab still parts two words.
            if (c == u'\n' || c == u'\r' || c == u'\t')
                kept += u' ';
            continue;
        }
        kept += c;
        // Enough to know the text is too long; the rest is never looked at.
        if (kept.size() > refusalLength)
            break;
    }
    if (kept.size() <= refusalLength)
        return kept;
    // One unit is left for the "…": 999 kept units and the mark make 1000. If the last kept unit
    // is the first half of a surrogate pair, it goes too, giving 999 in all rather than half a
    // character.
    qsizetype cut = refusalLength - 1;
    if (kept[cut - 1].isHighSurrogate())
        --cut;
    return kept.left(cut) + u'\u2026';
}

// Outer underscores stay and inner ones part the words: "_paid_until__" has `first` 1 and `last`
// 11, and becomes "_paidUntil__". Doubled inner underscores count as one, and "PAID_UNTIL" gives
// "paidUntil".
QString camelFromSnake(const QString& key) {
    if (!key.contains(u'_'))
        return key;
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    // A key of underscores alone must leave here: the loop below would run past its start, and
    // `words` would have no first item.
    if (first == key.size())
        return key;
    qsizetype last = key.size();
    while (key[last - 1] == u'_')
        --last;
    const QStringList words = key.mid(first, last - first).split(u'_', Qt::SkipEmptyParts);
    QString joined = words.first().toLower();
    for (qsizetype i = 1; i < words.size(); ++i)
        joined += words[i].left(1).toUpper() + words[i].mid(1).toLower();
    return key.left(first) + joined + key.mid(last);
}

bool allowedAddress(const QUrl& address) {
    if (address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    QHostAddress host;
    return address.scheme() == QLatin1String("http") && host.setAddress(address.host()) && host.isLoopback();
}

} // namespace quillby
