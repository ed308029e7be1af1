/*
 * Finds the note that Bear shows, from two sources in turn: a short run of Bear's command-line
 * tool, then the current note id in Bear's preferences file. Neither is consulted unless a process
 * runs from Bear's bundle. A source without a usable id answers nothing instead of throwing, which
 * lets the next one be tried.
 */
#include "NoteOpenInBear.h"

#include "bear/BearTool.h"
#include "platform/BearPaths.h"
#include "platform/PropertyList.h"
#include "platform/RunningApps.h"
#include "platform/SystemLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVariantMap>

namespace quillby {

namespace {

// The menu asks while it is being built, so Bear gets little time.
constexpr int selectionPatience = 1000; // milliseconds

const QString currentNoteKey = QStringLiteral("SFGCCurrentNoteIdentifier");

} // namespace

std::optional<OpenNote> noteOpenInBear() {
    const auto bundle = bearAppURL();
    // Bear's selection is asked only while Bear runs.
    if (!bundle || processesRunningFrom(*bundle).empty())
        return std::nullopt;
    if (auto answer = askBearForSelection(*bundle))
        return answer;
    if (auto id = selectionFromPreferences(bearPreferencesURL()))
        return OpenNote{*id, QString()};
    return std::nullopt;
}

std::optional<OpenNote> askBearForSelection(const QString& bundle) {
    QProcess process;
    process.setProgram(bearToolPath(bundle));
    process.setArguments({QStringLiteral("app"), QStringLiteral("get-selection"), QStringLiteral("--format"),
                          QStringLiteral("json"), QStringLiteral("--fields"), QStringLiteral("id,title")});
    // With the null device as input, the tool reads end of file at once instead of waiting for
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(selectionPatience)) {
        logCouldNot(QStringLiteral("ask Bear which note is open: ") + process.errorString());
        return std::nullopt;
    }
    // waitForFinished also answers false when the process had already ended before the call, so
    // the state check keeps a quick, good answer from being treated as a timeout.
    if (!process.waitForFinished(selectionPatience) && process.state() != QProcess::NotRunning) {
        stopTool(process);
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so the status is checked first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(process.readAllStandardOutput());
    const QJsonValue id = answer.object().value(QStringLiteral("id"));
    // Output that does not parse gives a null document, whose object is empty, so it ends here as
    // well. Refusing an empty id keeps OpenNote's rule.
    if (!answer.isObject() || !id.isString() || id.toString().isEmpty())
        return std::nullopt;
    const QJsonValue title = answer.object().value(QStringLiteral("title"));
    return OpenNote{id.toString(), title.isString() ? title.toString() : QString()};
}

QString bearPreferencesURL() {
    return bearPreferencesPath();
}

std::optional<QString> selectionFromPreferences(const QString& path) {
    const auto preferences = readPropertyList(path);
    // The root of a property list need not be a dictionary, and only a dictionary can hold the
    // key.
    if (!preferences || preferences->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant id = preferences->toMap().value(currentNoteKey);
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace quillby
