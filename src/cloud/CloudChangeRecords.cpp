#include "CloudChangeRecords.h"

#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QSettings>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace quillby {

namespace {

const QString accountsGroup = QStringLiteral("cloudAccounts/");
// When a settings file was last found cut short; each account's records are unsure until it settles
// them after that.
const QString unsureKey = QStringLiteral("cloudChangesUnsure");
const QString settledRecord = QStringLiteral("changesSettled");
// Where earlier versions kept the records, for whoever was signed in.
const QString unkeyedApplied = QStringLiteral("cloudChangesApplied");
const QString unkeyedApplying = QStringLiteral("cloudChangesApplying");
const QString unkeyedRefusals = QStringLiteral("cloudChangeFailures");

// The settings file keeps numbers as text, and a list of one element as that element alone.
std::optional<qint64> changeID(const QVariant& element) {
    switch (element.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return element.toLongLong();
    case QMetaType::ULongLong: {
        bool ok = false;
        const qint64 id = element.toLongLong(&ok);
        return ok ? std::optional(id) : std::nullopt;
    }
    case QMetaType::Double: {
        const double value = element.toDouble();
        if (value != std::trunc(value) || std::abs(value) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 id = element.toString().toLongLong(&ok, 10);
        return ok ? std::optional(id) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A map whose keys are change ids and whose values `value` reads; none when any part cannot be read.
template <typename T, typename Read>
std::optional<std::map<qint64, T>> idMap(const QVariant& stored, Read value) {
    if (!stored.isValid())
        return std::map<qint64, T>{};
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    std::map<qint64, T> read;
    const QVariantMap entries = stored.toMap();
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const std::optional<qint64> id = changeID(entry.key());
        const std::optional<T> item = value(entry.value());
        if (!id || !item)
            return std::nullopt;
        read[*id] = *item;
    }
    return read;
}

std::optional<Seconds> secondsOf(const QVariant& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok && std::isfinite(seconds) ? std::optional(seconds) : std::nullopt;
}

std::optional<int> countOf(const QVariant& value) {
    bool ok = false;
    const int count = value.toInt(&ok);
    return ok && count >= 0 ? std::optional(count) : std::nullopt;
}

// A list of change ids as "cloudChangesApplied" holds them; none when any element is no id.
std::optional<std::set<qint64>> idList(const QVariant& stored) {
    if (!stored.isValid())
        return std::set<qint64>{};
    const QVariantList elements =
        stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList
            ? stored.toList()
            : QVariantList{stored};
    std::set<qint64> ids;
    for (const QVariant& element : elements) {
        const std::optional<qint64> id = changeID(element);
        if (!id)
            return std::nullopt;
        ids.insert(*id);
    }
    return ids;
}

template <typename T> QVariantMap variantMap(const std::map<qint64, T>& entries) {
    QVariantMap map;
    for (const auto& [id, value] : entries)
        map.insert(QString::number(id), value);
    return map;
}

void storeOrRemove(QSettings& defaults, const QString& key, const QVariant& value, bool empty) {
    if (empty)
        defaults.remove(key);
    else
        defaults.setValue(key, value);
    defaults.sync();
}

} // namespace

CloudChangeRecords::CloudChangeRecords(std::shared_ptr<QSettings> defaults, const QString& email)
    : defaults(std::move(defaults)), email(email) {}

QString CloudChangeRecords::keyFor(const QString& email, const QString& record) {
    // Encoded, so that no address reaches into another's group.
    return accountsGroup + QString::fromLatin1(QUrl::toPercentEncoding(email.toLower())) + u'/' + record;
}

std::optional<std::set<qint64>> CloudChangeRecords::applied() const {
    return idList(defaults->value(keyFor(email, appliedRecord)));
}

void CloudChangeRecords::storeApplied(const std::set<qint64>& ids) {
    QVariantList list;
    for (const qint64 id : ids)
        list.append(id);
    storeOrRemove(*defaults, keyFor(email, appliedRecord), list, ids.empty());
}

std::optional<std::map<qint64, Seconds>> CloudChangeRecords::applying() const {
    return idMap<Seconds>(defaults->value(keyFor(email, applyingRecord)), secondsOf);
}

void CloudChangeRecords::storeApplying(const std::map<qint64, Seconds>& began) {
    storeOrRemove(*defaults, keyFor(email, applyingRecord), variantMap(began), began.empty());
}

std::optional<std::map<qint64, int>> CloudChangeRecords::refusals() const {
    return idMap<int>(defaults->value(keyFor(email, refusalsRecord)), countOf);
}

void CloudChangeRecords::storeRefusals(const std::map<qint64, int>& refusals) {
    storeOrRemove(*defaults, keyFor(email, refusalsRecord), variantMap(refusals), refusals.empty());
}

bool CloudChangeRecords::unsure() const {
    // A record of the settling that a cut took reads as none: before any cut.
    const QVariant cut = defaults->value(unsureKey);
    const bool cutSince =
        cut.isValid() && defaults->value(keyFor(email, settledRecord)).toDouble() <= cut.toDouble();
    return cutSince || !applied() || !applying() || !refusals();
}

void CloudChangeRecords::settle(const std::set<qint64>& listed) {
    const std::set<qint64> done = applied().value_or(std::set<qint64>{});
    std::map<qint64, Seconds> began = applying().value_or(std::map<qint64, Seconds>{});
    for (const qint64 id : listed) {
        // Since the beginning of time: a try whose time is lost may have made its note at any time.
        if (!done.contains(id))
            began.try_emplace(id, Seconds(0));
    }
    storeApplied(done);
    storeApplying(began);
    storeRefusals(refusals().value_or(std::map<qint64, int>{}));
    // Only this account's: a cut may have taken another's records with it.
    storeOrRemove(*defaults, keyFor(email, settledRecord), currentTime(), !defaults->contains(unsureKey));
}

void CloudChangeRecords::adoptUnkeyed() {
    const std::pair<QString, QString> moves[] = {{unkeyedApplied, appliedRecord},
                                                 {unkeyedApplying, applyingRecord},
                                                 {unkeyedRefusals, refusalsRecord}};
    for (const auto& [from, record] : moves) {
        const QVariant stored = defaults->value(from);
        const QString to = keyFor(email, record);
        if (!stored.isValid() || defaults->contains(to))
            continue;
        QVariant moved = stored;
        // The earlier being-applied record was a list of ids, without the time of their tries.
        if (from == unkeyedApplying && stored.typeId() != QMetaType::QVariantMap) {
            if (const std::optional<std::set<qint64>> ids = idList(stored)) {
                std::map<qint64, Seconds> began;
                for (const qint64 id : *ids)
                    began[id] = 0;
                moved = variantMap(began);
            }
        }
        defaults->setValue(to, moved);
        defaults->remove(from);
    }
    defaults->sync();
}

void CloudChangeRecords::markUnsure(QSettings& defaults) {
    // A time, not a count: a cut that took the line of the last one cannot make this one look older.
    defaults.setValue(unsureKey, currentTime());
    defaults.sync();
}

bool CloudChangeRecords::cutShort(const QSettings& defaults) {
    QByteArray contents;
    try {
        contents = readWholeFile(defaults.fileName());
    } catch (const PlatformError&) {
        return false;
    }
    return !contents.isEmpty() && !contents.endsWith('\n');
}

} // namespace quillby
