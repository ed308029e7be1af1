#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillby {

// Bear's times are seconds since 2001-01-01; ours are seconds since 1970.
inline constexpr double bearEpochOffset = 978307200.0;

// One row of Bear's ZSFPASSWORD table.
struct BearPassword {
    QString id;
    std::optional<QByteArray> data;
    std::optional<QByteArray> hint;
    int64_t version = 0;
    int64_t biometry = 0;
    std::optional<double> created;
    std::optional<QString> device;
    bool operator==(const BearPassword&) const = default;
};

// The encrypted content of a locked note, exactly as Bear stores it.
struct LockedCopy {
    // Absent when Bear holds no encrypted data for the note at all, apart from data of zero bytes.
    std::optional<QByteArray> data;
    std::optional<QString> keyID;
    std::optional<BearPassword> password;
    bool operator==(const LockedCopy&) const = default;

    // Whether there is encrypted content that Bear could import again; none without data or with zero bytes.
    bool hasContent() const { return data && !data->isEmpty(); }
};

// One attachment of a note.
struct BearFile {
    QString id;
    QString filename;
    int64_t size = 0;
    // The attachment's file on disk; absent when no file was found.
    std::optional<QString> location;
    std::optional<QByteArray> lockedData;
    std::optional<QString> lockedKeyID;
    bool operator==(const BearFile&) const = default;
};

// One note as read from Bear's database.
struct BearNote {
    QString id;
    QString title;
    // Absent exactly for an encrypted note.
    std::optional<QString> text;
    std::optional<LockedCopy> locked;
    std::optional<double> created;
    std::optional<double> modified;
    bool trashed = false;
    std::optional<double> trashedAt;
    bool archived = false;
    std::optional<QString> device;
    std::vector<BearFile> files;
    bool operator==(const BearNote&) const = default;
};

// The 32 bytes of a SHA-256 digest as 64 lowercase hexadecimal digits.
QString hexDigits(const QByteArray& digest);

// The SHA-256 of a text's UTF-8 bytes, as hexDigits: a note's change mark.
QString markDigest(const QString& text);
// The same of text given as valid UTF-8.
QString utf8MarkDigest(QByteArrayView utf8);

} // namespace quillby
