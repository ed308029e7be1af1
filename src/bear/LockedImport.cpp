/*
 * Wraps a locked version's encrypted data in a text bundle, opens the bundle with Bear, and
 * watches Bear's note ids until a new locked note appears. importLockedCopy drives the steps: it
 * notes which ids exist, writes the bundle with the JSON from lockedBundleInfo, hands it over, and
 * then polls, passing the ids that are new to lockedAmong to pick out the import. Nothing here
 * decrypts: content and password record travel as base64 text. Success is judged only by what the
 * note lookups show afterwards.
 */
#include "Restorer.h"
#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <iterator>

namespace quillby {

namespace {

constexpr unsigned long lookInterval = 250; // milliseconds between looks at Bear's notes

// An absent text becomes JSON null, while a present but empty one stays an empty string, so the
// two remain distinct in the bundle.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue timeOrNull(const std::optional<Seconds>& time) {
    return time ? QJsonValue(isoDateTimeText(*time)) : QJsonValue(QJsonValue::Null);
}

// Base64 output is pure ASCII, so the Latin-1 conversion loses nothing; the bytes 4d 61 6e become
// "TWFu".
QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Without a password record the whole value is null. Within a record, absent data becomes an empty
// string but an absent hint becomes null.
QJsonValue passwordObject(const std::optional<BearPassword>& password) {
    if (!password)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("biometry"), qint64(password->biometry)},
        {QStringLiteral("creationDate"), timeOrNull(password->created)},
        {QStringLiteral("creationDevice"), orNull(password->device)},
        {QStringLiteral("encryptedData"), base64(password->data.value_or(QByteArray()))},
        {QStringLiteral("encryptionVersion"), qint64(password->version)},
        {QStringLiteral("hint"), password->hint ? QJsonValue(base64(*password->hint)) : QJsonValue::Null},
        {QStringLiteral("uniqueIdentifier"), password->id},
    };
}

} // namespace

// Absent data would be written as an empty string; restore turns away a copy without content
// before it gets this far.
QByteArray lockedBundleInfo(const VersionContent& content, const LockedCopy& locked) {
    // The version's one time serves as both creation and modification date.
    const QString changed = isoDateTimeText(content.version.changed);
    // Only the title, ids, times, device, encrypted data and password come from the version. The
    // remaining fields are fixed, so the note is described as not pinned, archived or trashed and
    // without tags or files.
    const QJsonObject note{
        {QStringLiteral("archived"), 0},
        {QStringLiteral("archivedDate"), QJsonValue::Null},
        {QStringLiteral("creationDate"), changed},
        {QStringLiteral("encrypted"), 1},
        {QStringLiteral("encryptedData"), base64(locked.data.value_or(QByteArray()))},
        {QStringLiteral("encryptedDate"), QJsonValue::Null},
        {QStringLiteral("encryptionUniqueIdentifier"), orNull(locked.keyID)},
        {QStringLiteral("files"), QJsonArray()},
        {QStringLiteral("lastEditingDevice"), orNull(content.device)},
        {QStringLiteral("locked"), 0},
        {QStringLiteral("lockedDate"), QJsonValue::Null},
        {QStringLiteral("modificationDate"), changed},
        {QStringLiteral("password"), passwordObject(locked.password)},
        {QStringLiteral("pinned"), 0},
        {QStringLiteral("pinnedDate"), QJsonValue::Null},
        {QStringLiteral("pinnedInTagTitles"), QJsonArray()},
        {QStringLiteral("tags"), QJsonArray()},
        {QStringLiteral("title"), content.version.title},
        {QStringLiteral("trashed"), 0},
        {QStringLiteral("trashedDate"), QJsonValue::Null},
        {QStringLiteral("uniqueIdentifier"), content.version.noteID},
        {QStringLiteral("version"), 3},
    };
    // The note's object sits under the key that creatorIdentifier names, so both must use the same
    // identifier.
    const QJsonObject bundle{
        {QStringLiteral("creatorIdentifier"), bearBundleIdentifier},
        {bearBundleIdentifier, note},
        {QStringLiteral("transient"), false},
        {QStringLiteral("type"), QStringLiteral("net.daringfireball.markdown")},
        {QStringLiteral("version"), 2},
    };
    // Qt keeps an object's keys sorted, so the indented form is also the sorted one.
    return QJsonDocument(bundle).toJson(QJsonDocument::Indented);
}

// Matching data narrows the result but is not required. If B and C are new and locked and only C
// holds the copy's bytes, the answer is {C}; if neither does, it is {B, C}.
std::set<QString> Restorer::lockedAmong(const std::set<QString>& added, const LockedCopy& locked) const {
    // A note the person makes meanwhile is not locked, so it is not the import; Bear may keep the bytes it
    // was given, which tells the import apart from a locked note made meanwhile.
    std::set<QString> lockedNotes;
    std::set<QString> holdingTheCopy;
    for (const auto& [id, data] : lockedNotesInBear(added)) {
        lockedNotes.insert(id);
        if (data == locked.data)
            holdingTheCopy.insert(id);
    }
    return holdingTheCopy.empty() ? lockedNotes : holdingTheCopy;
}

std::set<QString> Restorer::importLockedCopy(const VersionContent& content, const LockedCopy& locked) const {
    // Taken before Bear is given the bundle: an import already counted here would never show up as
    // new. An exception at this point leaves before anything is written.
    const std::set<QString> before = noteIDsInBear();
    // The random part of the name keeps two imports from sharing a folder.
    const TemporaryFolder folder(
        joinPath(temporaryFolder(), QStringLiteral("quill-kit-restore-") +
                                        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    // The bundle holds the note's encrypted content and password record: the shared temporary folder must
    // not let other users read it.
    createPrivateFolder(folder.path);
    const QString bundle = joinPath(folder.path, QStringLiteral("Locked note.textbundle"));
    if (!makeFolderPath(bundle))
        throw PlatformError::posix(EIO, QStringLiteral("Could not create ") + bundle);
    writeWholeFile(joinPath(bundle, QStringLiteral("info.json")), lockedBundleInfo(content, locked));
    // The text file stays empty because the content travels encrypted in info.json. Both files
    // must be complete before Bear is asked to open the bundle.
    writeWholeFile(joinPath(bundle, QStringLiteral("text.md")), QByteArray());
    bear->openWithBear(bundle);
    // Counted from the return of openWithBear, on a monotonic clock, so changes to the wall clock
    // cannot stretch or cut the wait.
    const double deadline = monotonicSeconds() + importPatience;
    for (;;) {
        std::set<QString> appeared;
        try {
            const std::set<QString> now = noteIDsInBear();
            std::set<QString> added;
            // Both ranges must be sorted, which std::set ensures. With {A, B} before and {B, C}
            // now, only C is added; the vanished A plays no part.
            std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                                std::inserter(added, added.end()));
            appeared = lockedAmong(added, locked);
        } catch (const std::exception&) {
            // A look that fails is skipped.
        }
        if (!appeared.empty())
            return appeared;
        QThread::msleep(lookInterval);
        // Checked after a look, so at least one look happens even with no patience. The empty set
        // is what restore reports as lockedCopyNotSeen.
        if (monotonicSeconds() >= deadline)
            return {};
    }
}

} // namespace quillby
