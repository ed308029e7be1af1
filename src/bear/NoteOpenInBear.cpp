/*
 * Finds the note selected in Bear from two sources in turn: the JSON answer of Bear's own tool,
 * then the id stored in Bear's preferences file. Each source answers with an empty optional when
 * it has nothing usable, which lets noteOpenInBearWithin move on to the next.
 */
#include "NoteOpenInBear.h"

#include "bear/BearTool.h"
#include "platform/BearPaths.h"
#include "platform/ChildProcess.h"
#include "platform/PropertyList.h"
#include "platform/RunningApps.h"
#include "platform/SystemLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace quillby {

namespace {

const QString currentNoteKey = QStringLiteral("SFGCCurrentNoteIdentifier");

} // namespace

std::optional<OpenNote> noteOpenInBear() {
    return noteOpenInBearWithin(selectionPatience);
}

std::optional<OpenNote> noteOpenInBearWithin(std::chrono::milliseconds patience) {
    const auto bundle = bearAppURL();
    // Bear's selection is asked only while Bear runs.
    if (!bundle || processesRunningFrom(*bundle).empty())
        return std::nullopt;
    // A tool that fails to start, ends without success or gives an unusable answer leads to the
    // preferences file.
    if (auto answer = askBearForSelection(*bundle, patience))
        return answer;
    if (auto id = selectionFromPreferences(bearPreferencesURL()))
        return OpenNote{*id, QString()};
    return std::nullopt;
}

std::optional<OpenNote> askBearForSelection(const QString& bundle, std::chrono::milliseconds patience) {
    const ChildEnd end =
        runChild({bearToolPath(bundle),
                  {QStringLiteral("app"), QStringLiteral("get-selection"), QStringLiteral("--format"),
                   QStringLiteral("json"), QStringLiteral("--fields"), QStringLiteral("id,title")},
                  ChildInput::nothing(),
                  patience});
    // Only a failed launch is logged; other unsuccessful ends return quietly.
    if (end.kind == ChildEnd::Kind::notStarted) {
        logCouldNot(QStringLiteral("ask Bear which note is open: ") + end.problem);
        return std::nullopt;
    }
    if (!end.succeeded())
        return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(end.output);
    // Malformed JSON gives a document whose object() is empty, so this lookup is harmless before
    // the isObject test below.
    const QJsonValue id = answer.object().value(QStringLiteral("id"));
    if (!answer.isObject() || !id.isString() || id.toString().isEmpty())
        return std::nullopt;
    // The title is optional: one that is missing or not a string leaves it empty, and the id still
    // counts.
    const QJsonValue title = answer.object().value(QStringLiteral("title"));
    return OpenNote{id.toString(), title.isString() ? title.toString() : QString()};
}

QString bearPreferencesURL() {
    return bearPreferencesPath();
}

std::optional<QString> selectionFromPreferences(const QString& path) {
    const auto preferences = readPropertyList(path);
    if (!preferences || preferences->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A missing key gives an invalid QVariant, which fails the type test below just as a value of
    // another type does.
    const QVariant id = preferences->toMap().value(currentNoteKey);
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace quillby
