#pragma once

#include "bear/BearRecords.h"
#include "platform/Failure.h"
#include "platform/Time.h"
#include "store/SQLiteConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillby {

// A request the simulated Bear cannot carry out, such as an unknown note id.
class BearSimError : public Failure {
public:
    explicit BearSimError(QString message) : message(std::move(message)) {}
    QString description() const override { return message; }
    QString message;
};

enum class AttachmentKind { image, file };

struct SeedOptions {
    int count = 0;
    // Shares of the notes that get one image and that are locked, from 0 to 1.
    double attachmentShare = 0;
    double lockedShare = 0;
    // About this many bytes of text per note.
    int textBytes = 2000;
    int attachmentBytes = 100 * 1024;
    // The same seed gives the same texts and files.
    uint32_t randomSeed = 1;
};

// Bear as far as its database and "Local Files" go: the data folder laid out under a home folder, its
// database in WAL mode with Bear's Core Data tables, and notes changed the way Bear changes them.
class BearSim {
public:
    // Lays out the data folder and opens its database, creating it when missing.
    explicit BearSim(const QString& home, std::function<Seconds()> clock = currentTime);

    const QString home;
    const QString dataFolder;
    const QString databasePath;

    // The read-write connection, for tests that shape rows Bear would rarely write.
    SQLiteConnection& db() { return *connection; }

    // A new note; its title comes from the first line. Answers its id.
    QString createNote(const QString& text, const std::optional<QString>& id = std::nullopt);
    // A new text, title, modification date and version; a locked note is encrypted again.
    void editNote(const QString& id, const QString& text);
    void trashNote(const QString& id);
    void untrashNote(const QString& id);
    void archiveNote(const QString& id);
    void unarchiveNote(const QString& id);
    // Encrypts the text with the library's one password, creating the password row on first use.
    void lockNote(const QString& id);
    // Takes the lock away for good; the encryption date stays, as in Bear.
    void unlockNote(const QString& id);
    // Marks the note permanently deleted; Bear keeps the row for syncing.
    void deleteNote(const QString& id);
    // Removes the note's rows and files altogether.
    void purgeNote(const QString& id);
    // Writes the file under "Local Files", adds its row and a reference in the text. Answers its id.
    QString addAttachment(const QString& noteID, const QString& filename, const QByteArray& bytes,
                          AttachmentKind kind = AttachmentKind::image);
    // A new locked note with encrypted content as a text bundle carries it, its password row found by its
    // id or added. Answers the note's id.
    QString importLockedNote(const QString& title, const LockedCopy& locked, std::optional<double> created);
    // File names of the note's attachments in Bear's order.
    std::vector<QString> attachmentNames(const QString& id);
    // Creates `count` notes in one transaction and answers their ids in creation order. With tags, note i
    // mentions tags[i % size] on its last line.
    std::vector<QString> seed(const SeedOptions& options, const QStringList& tags = {});

    // Replaces the note's tag rows without touching its text, as Bear's tag list can leave them.
    void setTags(const QString& id, const std::vector<std::optional<QString>>& titles);
    std::vector<std::optional<QString>> tags(const QString& id);
    // Gives the tag rows of that exact title another title; the notes' texts stay as they are.
    void renameTag(const QString& from, const QString& to);

    int64_t pk(const QString& id);
    // The note's text, decrypted when it is locked.
    QString noteText(const QString& id);
    // The folder of an attachment's file.
    QString attachmentFolder(const QString& attachmentID, AttachmentKind kind) const;

    // Shapes of a damaged or unusual library, for tests of what its readers do then.
    //
    // A second row with the note's id, holding `text`, under a new Z_PK; permanently deleted when `deleted`.
    // Answers its Z_PK.
    int64_t duplicateNoteRow(const QString& id, const QString& text, bool deleted = false);
    // Takes a locked note's encrypted data away, leaving NULL where Bear keeps it.
    void dropEncryptedData(const QString& id);
    // The path of a note's attachment file under "Local Files".
    QString attachmentPath(const QString& noteID, const QString& filename);
    // What takes the place of an attachment's file: a folder, a FIFO, a socket, a link to `target`, or, for
    // `folderLink`, a link to `target` in place of the attachment's own folder.
    enum class OddFile { folder, fifo, socket, fileLink, folderLink };
    void replaceAttachmentFile(const QString& noteID, const QString& filename, OddFile kind,
                               const QString& target = {});

    struct Listing {
        QString id;
        QString title;
        bool trashed = false;
        bool archived = false;
        bool locked = false;
        bool deleted = false;
    };
    std::vector<Listing> notes();
    // The note of this id that is not permanently deleted.
    std::optional<Listing> note(const QString& id);

private:
    // The same changes by row key, for seeding without looking ids up.
    int64_t insertNote(const QString& text, const QString& id);
    void editNote(int64_t key, const QString& text);
    void lockNote(int64_t key);
    QString addAttachment(int64_t key, const QString& filename, const QByteArray& bytes, AttachmentKind kind);
    QString noteText(int64_t key);

    // Every write of a note's text links the tags the text mentions.
    void tagFromText(int64_t key, const QString& text);
    double bearNow() const;
    // A modification date later than the note's last one, however fast the edits come.
    double nextModificationDate(int64_t pk);
    bool isLocked(int64_t key);
    int64_t passwordKey();
    int64_t passwordKey(const BearPassword& password);
    QByteArray encrypt(const QString& text);
    template <typename Body> void inTransaction(Body body);

    std::function<Seconds()> clock;
    std::shared_ptr<SQLiteConnection> connection;
};

template <typename Body> void BearSim::inTransaction(Body body) {
    // Seeding runs many changes inside one transaction of its own.
    if (sqlite3_get_autocommit(connection->handle()))
        connection->transaction(body);
    else
        body();
}

} // namespace quillby
