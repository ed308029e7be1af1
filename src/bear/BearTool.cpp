#include "BearTool.h"

#include "platform/AppBundle.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quillby {

namespace {

const QString unreadableAnswer = QStringLiteral("Bear's answer could not be read.");

// The most output of one run that is kept; a tool that prints more is stopped and its answer unread.
constexpr qsizetype answerLimit = 64 * 1024 * 1024;
constexpr qsizetype complaintLimit = 1024 * 1024;
// How often, in milliseconds, a running tool's output is taken and measured.
constexpr qint64 listenSlice = 10;
const QString formatOption = QStringLiteral("--format");
const QString json = QStringLiteral("json");

int milliseconds(double seconds) {
    return int(std::clamp(seconds * 1000.0, 0.0, double(INT_MAX)));
}

// A tool that exits before it has read its input must not take the program down with SIGPIPE; the write
// then fails with EPIPE, which is ignored like every other error of writing the input.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Ids come from Bear's database and preferences: one that is empty or looks like an option never reaches
// the tool's command line.
const QString& checkedID(const QString& noteID) {
    if (noteID.isEmpty() || noteID.startsWith(QLatin1Char('-')))
        throw BearRefusal::said(QStringLiteral("The note id \"") + noteID +
                                QStringLiteral("\" cannot be passed to Bear."));
    return noteID;
}

QJsonObject answerObject(const QByteArray& answer) {
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        throw BearRefusal::said(unreadableAnswer);
    return document.object();
}

QString stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw BearRefusal::said(unreadableAnswer);
    return value.toString();
}

// The refusal that a failed run's standard output and error stand for.
BearRefusal refusalOf(const QByteArray& answer, const QByteArray& complaint, bool expectsJSON) {
    if (expectsJSON) {
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        const QJsonValue error =
            document.isObject() ? document.object().value(QStringLiteral("error")) : QJsonValue();
        if (error.isObject()) {
            const QJsonObject details = error.toObject();
            const QJsonValue code = details.value(QStringLiteral("code"));
            if (code == QJsonValue(QStringLiteral("note_not_found")))
                return BearRefusal::noteGone();
            if (code == QJsonValue(QStringLiteral("note_locked")))
                return BearRefusal::noteLocked();
            const QJsonValue message = details.value(QStringLiteral("message"));
            return BearRefusal::said(message.isString() ? message.toString()
                                                        : QStringLiteral("Bear refused."));
        }
    }
    return BearRefusal::said(complaintText(complaint));
}

// Opens and closes the file at once, so that a file the tool could not read is the file system's error
// and no tool is started.
void checkReadable(const QString& path) {
    if (const int error = openError(path))
        throw PlatformError::fromErrno(error, QStringLiteral("Could not open ") + path);
}

} // namespace

QString BearRefusal::description() const {
    switch (kind) {
    case Kind::said:
        return text;
    case Kind::bearMissing:
        return QStringLiteral("Bear is not installed.");
    case Kind::noAnswer:
        return QStringLiteral("Bear did not answer in time.");
    case Kind::noteGone:
        return QStringLiteral("Bear does not have the note.");
    case Kind::noteLocked:
        return QStringLiteral("The note is locked in Bear.");
    }
    return text;
}

std::optional<QString> bearAppURL() {
    return applicationBundle(bearBundleIdentifier);
}

QString bearToolPath(const QString& bundle) {
    return joinPath(bundle, QStringLiteral("Contents/MacOS/bearcli"));
}

QString complaintText(const QByteArray& complaint) {
    QString text = QString::fromUtf8(complaint).trimmed();
    const QString prefix = QStringLiteral("Error: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text.isEmpty() ? QStringLiteral("Bear refused without saying why.") : text;
}

void stopTool(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(100)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

QByteArray BearTool::run(const QStringList& arguments, const Input& input, bool expectsJSON) const {
    const auto app = bearAppURL();
    if (!app)
        throw BearRefusal::bearMissing();
    QProcess process;
    process.setProgram(bearToolPath(*app));
    process.setArguments(arguments);
    const bool writesInput = input.kind == Input::Kind::bytes;
    if (input.kind == Input::Kind::file) {
        checkReadable(input.path);
        process.setStandardInputFile(input.path);
    } else if (!writesInput) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    if (writesInput)
        ignoreBrokenPipes();
    const QDeadlineTimer deadline(qint64(milliseconds(patience)));
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime())))
        throw BearRefusal::said(process.errorString());
    if (writesInput) {
        // Written while the process runs, as its pipe takes it, alongside the reading of its output.
        process.write(input.data);
        process.closeWriteChannel();
    }
    // Output is taken as it arrives, so a tool that prints without end is stopped before it fills memory.
    QByteArray answer;
    QByteArray complaint;
    const auto heardWithinLimits = [&] {
        answer += process.readAllStandardOutput();
        complaint += process.readAllStandardError();
        return answer.size() <= answerLimit && complaint.size() <= complaintLimit;
    };
    while (!process.waitForFinished(int(std::min<qint64>(listenSlice, deadline.remainingTime()))) &&
           process.state() != QProcess::NotRunning) {
        if (!heardWithinLimits()) {
            stopTool(process);
            throw BearRefusal::said(unreadableAnswer);
        }
        if (deadline.hasExpired()) {
            stopTool(process);
            throw BearRefusal::noAnswer();
        }
    }
    // What the pipes hold when the tool exits is all it wrote; a child of the tool that keeps them open is
    // not waited for.
    if (!heardWithinLimits())
        throw BearRefusal::said(unreadableAnswer);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return answer;
    throw refusalOf(answer, complaint, expectsJSON);
}

BearText BearTool::read(const QString& noteID) {
    const QJsonObject answer = answerObject(
        run({QStringLiteral("cat"), checkedID(noteID), formatOption, json}, Input::nothing(), true));
    return {stringMember(answer, QStringLiteral("content")), stringMember(answer, QStringLiteral("hash"))};
}

void BearTool::overwrite(const QString& noteID, const QString& baseHash, const QString& text) {
    // Bear still refuses a write whose base is not the note's current hash, "--force" or not; that keeps
    // the person's latest typing, which is not yet in the history.
    run({QStringLiteral("overwrite"), checkedID(noteID), QStringLiteral("--base"), baseHash,
         QStringLiteral("--force")},
        Input::bytes(text.toUtf8()), false);
}

QStringList BearTool::attachmentNames(const QString& noteID) {
    const QJsonDocument answer = QJsonDocument::fromJson(
        run({QStringLiteral("attachments"), QStringLiteral("list"), checkedID(noteID), formatOption, json},
            Input::nothing(), true));
    if (!answer.isArray())
        throw BearRefusal::said(unreadableAnswer);
    QStringList names;
    for (const QJsonValue& element : answer.array()) {
        if (!element.isObject())
            throw BearRefusal::said(unreadableAnswer);
        const QJsonValue name = element.toObject().value(QStringLiteral("filename"));
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

void BearTool::addAttachment(const QString& noteID, const QString& filename, const QString& file) {
    run({QStringLiteral("attachments"), QStringLiteral("add"), checkedID(noteID),
         QStringLiteral("--filename"), filename},
        Input::file(file), false);
}

NoteLocation BearTool::location(const QString& noteID) {
    const QJsonObject answer =
        answerObject(run({QStringLiteral("show"), checkedID(noteID), formatOption, json,
                          QStringLiteral("--fields"), QStringLiteral("location")},
                         Input::nothing(), true));
    const QString place = stringMember(answer, QStringLiteral("location"));
    if (place == QLatin1String("notes"))
        return NoteLocation::notes;
    if (place == QLatin1String("trash"))
        return NoteLocation::trash;
    if (place == QLatin1String("archive"))
        return NoteLocation::archive;
    throw BearRefusal::said(unreadableAnswer);
}

QString BearTool::create(const QString& text) {
    const QJsonObject answer = answerObject(
        run({QStringLiteral("create"), formatOption, json, QStringLiteral("--fields"), QStringLiteral("id")},
            Input::bytes(text.toUtf8()), true));
    const QString id = stringMember(answer, QStringLiteral("id"));
    if (id.isEmpty())
        throw BearRefusal::said(unreadableAnswer);
    return id;
}

void BearTool::append(const QString& noteID, const QString& text) {
    run({QStringLiteral("append"), checkedID(noteID)}, Input::bytes(text.toUtf8()), false);
}

void BearTool::untrash(const QString& noteID) {
    run({QStringLiteral("restore"), checkedID(noteID)}, Input::nothing(), false);
}

void BearTool::openWithBear(const QString& file) {
    const auto app = bearAppURL();
    if (!app)
        throw BearRefusal::bearMissing();
    // Starting Bear's executable reports at once whether it started, well within the patience.
    try {
        openWithApplication(*app, file);
    } catch (const PlatformError& error) {
        throw BearRefusal::said(error.description());
    }
}

} // namespace quillby
