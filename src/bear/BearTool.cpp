/*
 * Turns each call on a note into one run of Bear's command-line tool, and its result into a value
 * or a thrown BearRefusal. The methods build an argument list, pass the id through checkedID and
 * hand both to run, which finds Bear, starts the tool and sorts the ways a run can end. Note text
 * and attachment files travel on standard input rather than in the arguments. Answers in JSON then
 * go through answerObject and stringMember, which refuse an unexpected shape. Opening a file with
 * Bear's application bypasses run.
 */
#include "BearTool.h"

#include "platform/AppBundle.h"
#include "platform/ChildProcess.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <climits>

namespace quillby {

namespace {

// These two go together in the argument lists of the calls that pass expectsJSON as true, so that
// refusalOf looks for a JSON error just where one was asked for.
const QString formatOption = QStringLiteral("--format");
const QString json = QStringLiteral("json");

// Clamps before the cast, since converting a double beyond int's range is undefined: 2.5 gives
// 2500, -1 gives 0, and a huge patience gives INT_MAX. Fractions of a millisecond are dropped.
int milliseconds(double seconds) {
    return int(std::clamp(seconds * 1000.0, 0.0, double(INT_MAX)));
}

// Ids come from Bear's database and preferences: one that is empty or looks like an option never reaches
// the tool's command line.
const QString& checkedID(const QString& noteID) {
    // Thrown while the caller is still building its argument list, so run is never entered. "" and
    // "-x" are refused; "A-1" passes, as only the first character counts.
    if (noteID.isEmpty() || noteID.startsWith(QLatin1Char('-')))
        throw BearRefusal::said(QStringLiteral("The note id \"") + noteID +
                                QStringLiteral("\" cannot be passed to Bear."));
    return noteID;
}

// Malformed JSON parses to a null document, so it fails the same test as a valid array does.
QJsonObject answerObject(const QByteArray& answer) {
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        throw BearRefusal::unreadable();
    return document.object();
}

// A missing key yields an undefined value and is refused like a number would be. An empty string
// passes; a caller that can't use one must check for itself, as create does.
QString stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw BearRefusal::unreadable();
    return value.toString();
}

// The refusal that a failed run's standard output and error stand for.
BearRefusal refusalOf(const QByteArray& answer, const QByteArray& complaint, bool expectsJSON) {
    if (expectsJSON) {
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        const QJsonValue error =
            document.isObject() ? document.object().value(QStringLiteral("error")) : QJsonValue();
        // Once there is an error object, standard error is ignored. The two known codes become
        // kinds that callers can tell apart; any other code keeps only its message.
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
    // Reached for plain-text runs, and for JSON runs whose output holds no error object.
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
    // Every kind returns above; this serves only a value outside the enumeration.
    return text;
}

std::optional<QString> bearAppURL() {
    return applicationBundle(bearBundleIdentifier);
}

QString bearToolPath(const QString& bundle) {
    return joinPath(bundle, QStringLiteral("Contents/MacOS/bearcli"));
}

// Trims first, so that the prefix is found behind leading white space: "Error: no such note\n"
// becomes "no such note".
QString complaintText(const QByteArray& complaint) {
    QString text = QString::fromUtf8(complaint).trimmed();
    const QString prefix = QStringLiteral("Error: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text.isEmpty() ? QStringLiteral("Bear refused without saying why.") : text;
}

QByteArray BearTool::run(const QStringList& arguments, const ChildInput& input, bool expectsJSON) const {
    // Looked up anew for each run, so Bear being installed, moved or removed between calls is
    // noticed.
    const auto app = bearAppURL();
    if (!app)
        throw BearRefusal::bearMissing();
    if (input.kind == ChildInput::Kind::file)
        checkReadable(input.path);
    const ChildEnd end =
        runChild({bearToolPath(*app), arguments, input, std::chrono::milliseconds(milliseconds(patience))});
    switch (end.kind) {
    case ChildEnd::Kind::notStarted:
        throw BearRefusal::said(end.problem);
    case ChildEnd::Kind::outOfTime:
        throw BearRefusal::noAnswer();
    // Output cut short can't be parsed, yet the tool may have done its work: unreadable makes
    // outcomeUnknown true.
    case ChildEnd::Kind::overflowed:
        throw BearRefusal::unreadable();
    // Both ends leave the switch, and succeeded decides between the output and a refusal.
    case ChildEnd::Kind::exited:
    case ChildEnd::Kind::signalled:
        break;
    }
    if (end.succeeded())
        return end.output;
    throw refusalOf(end.output, end.errors, expectsJSON);
}

BearText BearTool::read(const QString& noteID) {
    const QJsonObject answer = answerObject(
        run({QStringLiteral("cat"), checkedID(noteID), formatOption, json}, ChildInput::nothing(), true));
    return {stringMember(answer, QStringLiteral("content")), stringMember(answer, QStringLiteral("hash"))};
}

// Takes as baseHash the hash that read returned with the text. With expectsJSON false, a failure
// arrives as `said` with the tool's standard error, not as noteGone or noteLocked.
void BearTool::overwrite(const QString& noteID, const QString& baseHash, const QString& text) {
    // Bear still refuses a write whose base is not the note's current hash, "--force" or not; that keeps
    // the person's latest typing, which is not yet in the history.
    run({QStringLiteral("overwrite"), checkedID(noteID), QStringLiteral("--base"), baseHash,
         QStringLiteral("--force")},
        ChildInput::bytes(text.toUtf8()), false);
}

QStringList BearTool::attachmentNames(const QString& noteID) {
    const QJsonDocument answer = QJsonDocument::fromJson(
        run({QStringLiteral("attachments"), QStringLiteral("list"), checkedID(noteID), formatOption, json},
            ChildInput::nothing(), true));
    if (!answer.isArray())
        throw BearRefusal::unreadable();
    QStringList names;
    // An element that is no object refuses the whole answer, while an object without a string
    // filename is skipped, so the list may be shorter than Bear's array.
    for (const QJsonValue& element : answer.array()) {
        if (!element.isObject())
            throw BearRefusal::unreadable();
        const QJsonValue name = element.toObject().value(QStringLiteral("filename"));
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

// The file's content becomes the tool's standard input, and the note gets it under `filename`,
// whatever the path is called. The PlatformError for an unreadable file comes from run's check
// before the tool starts.
void BearTool::addAttachment(const QString& noteID, const QString& filename, const QString& file) {
    run({QStringLiteral("attachments"), QStringLiteral("add"), checkedID(noteID),
         QStringLiteral("--filename"), filename},
        ChildInput::file(file), false);
}

NoteLocation BearTool::location(const QString& noteID) {
    const QJsonObject answer =
        answerObject(run({QStringLiteral("show"), checkedID(noteID), formatOption, json,
                          QStringLiteral("--fields"), QStringLiteral("location")},
                         ChildInput::nothing(), true));
    const QString place = stringMember(answer, QStringLiteral("location"));
    if (place == QLatin1String("notes"))
        return NoteLocation::notes;
    if (place == QLatin1String("trash"))
        return NoteLocation::trash;
    if (place == QLatin1String("archive"))
        return NoteLocation::archive;
    // An unknown place is refused rather than mapped to one of the three.
    throw BearRefusal::unreadable();
}

QString BearTool::create(const QString& text) {
    const QJsonObject answer = answerObject(
        run({QStringLiteral("create"), formatOption, json, QStringLiteral("--fields"), QStringLiteral("id")},
            ChildInput::bytes(text.toUtf8()), true));
    const QString id = stringMember(answer, QStringLiteral("id"));
    // The note may already exist by now, so this refusal counts as an unknown outcome; repeating
    // the call could create a second note.
    if (id.isEmpty())
        throw BearRefusal::unreadable();
    return id;
}

// Names no base hash, unlike overwrite, so it needs no read beforehand.
void BearTool::append(const QString& noteID, const QString& text) {
    run({QStringLiteral("append"), checkedID(noteID)}, ChildInput::bytes(text.toUtf8()), false);
}

void BearTool::untrash(const QString& noteID) {
    run({QStringLiteral("restore"), checkedID(noteID)}, ChildInput::nothing(), false);
}

void BearTool::openWithBear(const QString& file) {
    const auto app = bearAppURL();
    if (!app)
        throw BearRefusal::bearMissing();
    // Starting Bear's executable reports at once whether it started, well within the patience.
    try {
        openWithApplication(*app, file);
    } catch (const PlatformError& error) {
        // Translated so that callers meet a BearRefusal here, as they do when Bear is missing.
        throw BearRefusal::said(error.description());
    }
}

} // namespace quillby
