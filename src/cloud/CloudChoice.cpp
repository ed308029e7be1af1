/*
 * Answers how the user marked a tag, and converts the two tag lists to and from JSON. Lookups fold
 * both sides at comparison time, so the stored entries keep the user's own spelling.
 */
#include "CloudChoice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillby {

namespace {

// Lower case, with canonically equivalent texts made equal.
QString folded(const QString& tag) {
    // "CAFÉ" matches "café" whether the accent is one character or a combining one.
    return tag.toLower().normalized(QString::NormalizationForm_C);
}

bool holds(const QStringList& entries, const QString& foldedTag) {
    for (const QString& entry : entries)
        if (folded(entry) == foldedTag)
            return true;
    return false;
}

std::optional<QStringList> textList(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        // One entry that is not a string rejects the whole list, so a damaged choice is never read
        // in part.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

} // namespace

std::optional<CloudMark> CloudChoice::markFor(const QString& tag) const {
    const QString foldedTag = folded(tag);
    // Asked first, which is what makes sync win for a tag in both lists.
    if (holds(sync, foldedTag))
        return CloudMark::sync;
    if (holds(exclude, foldedTag))
        return CloudMark::exclude;
    return std::nullopt;
}

QByteArray CloudChoice::json() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("sync"), QJsonArray::fromStringList(sync)},
                                     {QStringLiteral("exclude"), QJsonArray::fromStringList(exclude)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<CloudChoice> CloudChoice::fromJSON(const QByteArray& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const auto sync = textList(document.object().value(QStringLiteral("sync")));
    const auto exclude = textList(document.object().value(QStringLiteral("exclude")));
    // A missing key reads as an undefined value, which is no array, and so fails here; an empty
    // list passes.
    if (!sync || !exclude)
        return std::nullopt;
    return CloudChoice{*sync, *exclude};
}

} // namespace quillby
