#include "HistoryStore.h"
#include "platform/BearPaths.h"
#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Sha256.h"
#include "platform/SystemLog.h"
#include "store/SQLiteConnection.h"

#include <QUuid>

namespace quillby {

namespace {

constexpr size_t readSize = 1024 * 1024;
constexpr qsizetype longestExtension = 12;

// The part after the last dot of the last component; a name whose only dot leads it has none.
QString pathExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Bear's side: whatever keeps its file from being read only leaves this copy out, to be made by a later
// save; only the history's side may end the save.
void copyFailedOnBearsSide(const PlatformError& error) {
    logCouldNot(QStringLiteral("copy an attachment from Bear: ") + error.description());
}

} // namespace

QString fileDigest(const QString& path) {
    const FileDescriptor file = openForReading(path);
    Sha256 digest;
    std::vector<char> buffer(readSize);
    while (const size_t count = readSome(file, buffer.data(), buffer.size(), path))
        digest.addData(QByteArrayView(buffer.data(), qsizetype(count)));
    return hexDigits(digest.result());
}

QString storedFileName(const QString& digest, const QString& location) {
    QString extension;
    for (const QChar c : pathExtension(location).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            extension += c;
    }
    if (extension.isEmpty() || extension.size() > longestExtension)
        return digest;
    return digest + QLatin1Char('.') + extension;
}

bool copyFileIfPresent(const QString& source, const QString& destination) {
    return copyFileWithDigest(source, destination, copyFailedOnBearsSide).has_value();
}

namespace {

QString newTemporaryPath(const QString& folder) {
    return joinPath(folder, HistoryStore::incomingPrefix +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

} // namespace

std::optional<AttachmentCopy> copyAttachmentAhead(const BearFile& file, const QString& attachmentsFolder) {
    if (!file.location)
        return std::nullopt;
    // Quiet: whatever fails here fails again in the save's own copy, which says so.
    const auto quiet = [](const PlatformError&) {};
    try {
        const std::optional<FileDescriptor> source = openBearAttachment(*file.location);
        if (!source)
            return std::nullopt;
        const FileAttributes attributes = fileAttributes(*source);
        if (!attributes.size || !attributes.modifiedNanoseconds)
            return std::nullopt;
        auto temporary = std::make_shared<TemporaryFile>(newTemporaryPath(attachmentsFolder));
        const auto digest = copyFileWithDigest(*source, *file.location, temporary->path, quiet);
        if (!digest)
            return std::nullopt;
        return AttachmentCopy{*attributes.size, *attributes.modifiedNanoseconds, *digest,
                              std::move(temporary)};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> HistoryStore::storeAttachment(const BearFile& file, Seconds at,
                                                     const AttachmentCopy* ahead) {
    Guard guard(lock);
    if (!file.location)
        return std::nullopt;
    const QString& location = *file.location;
    // Opened first, so that the size and time are those of the very file copied, wherever a link may
    // have come to lead since Bear's folder was looked at.
    std::optional<FileDescriptor> source;
    try {
        source = openBearAttachment(location);
    } catch (const PlatformError& error) {
        copyFailedOnBearsSide(error);
        return std::nullopt;
    }
    if (!source)
        return std::nullopt;
    const FileAttributes attributes = fileAttributes(*source);
    if (!attributes.size || !attributes.modifiedNanoseconds)
        return std::nullopt;
    const int64_t size = *attributes.size;
    const double modified = double(*attributes.modifiedNanoseconds) / 1e9;

    const QString folder = attachmentsFolder();
    const auto known = db->rows(
        QStringLiteral("SELECT file FROM bear_files WHERE bear_file_id = ? AND size = ? AND modified = ?"),
        {SQLValue::text(file.id), SQLValue::integer(size), SQLValue::real(modified)},
        [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    // A copy deleted by hand is made again.
    if (!known.empty() && !known.front().isEmpty() && fileExists(joinPath(folder, known.front())))
        return known.front();

    // A stored copy is found again by its name alone, so its bytes are on disk before the name is used:
    // a copy made ahead was synced as this one is.
    std::optional<TemporaryFile> own;
    QString copied;
    std::optional<QByteArray> digest;
    if (ahead && ahead->size == size && ahead->modifiedNanoseconds == *attributes.modifiedNanoseconds &&
        fileExists(ahead->file->path)) {
        copied = ahead->file->path;
        digest = ahead->digest;
    } else {
        own.emplace(newTemporaryPath(folder));
        copied = own->path;
        digest = copyFileWithDigest(*source, location, copied, copyFailedOnBearsSide);
        if (!digest)
            return std::nullopt;
    }
    const QString name = storedFileName(hexDigits(*digest), location);
    const QString stored = joinPath(folder, name);
    // A file of that name already holds the same bytes; it is never replaced.
    if (!fileExists(stored)) {
        try {
            renameFile(copied, stored);
        } catch (const PlatformError& error) {
            throw PlatformError::fromErrno(error.code,
                                           QStringLiteral("“%1” could not be stored").arg(file.filename));
        }
        attachmentsMoved = true;
    }

    db->transaction([&] {
        db->run(QStringLiteral("INSERT OR IGNORE INTO attachments (file, size, saved_at) VALUES (?, ?, ?)"),
                {SQLValue::text(name), SQLValue::integer(size), SQLValue::real(at)});
        db->run(QStringLiteral(
                    "INSERT OR REPLACE INTO bear_files (bear_file_id, size, modified, file) VALUES (?, ?, "
                    "?, ?)"),
                {SQLValue::text(file.id), SQLValue::integer(size), SQLValue::real(modified),
                 SQLValue::text(name)});
    });
    return name;
}

} // namespace quillby
