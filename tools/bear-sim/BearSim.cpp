/*
 * Keeps a SQLite database and attachment folders laid out like Bear's and changes them as a person
 * working in Bear would. Calls that take a note's id turn it into a row key with pk(), and the
 * overloads that take a key do the work, so that seed() and addAttachment() can go on with a key
 * they already hold. Writes of a note's text pass through insertNote() or editNote(), which keep
 * title, subtitle and tags in step with it. Steps that belong together share a transaction.
 */
#include "BearSim.h"

#include "SimTags.h"
#include "bear/BearRecords.h"
#include "platform/BearPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>
#include <random>

namespace quillby {

namespace {

// Core Data's entity numbers for Bear's model; the join table's name carries those of notes and tags.
constexpr int64_t noteEntity = 5;
// addAttachment() writes one of these two into Z_ENT, which is how a row of ZSFNOTEFILE shows
// whether it is a plain file or an image.
constexpr int64_t fileEntity = 8;
constexpr int64_t imageEntity = 9;
constexpr int64_t passwordEntity = 11;

const QString deviceName = QStringLiteral("Simulated Mac");

// Bear's tables as Core Data lays them out; every column allows NULL.
const char* const schema[] = {
    "CREATE TABLE ZSFNOTE ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZARCHIVED INTEGER, "
    "ZENCRYPTED INTEGER, ZHASFILES INTEGER, ZHASIMAGES INTEGER, ZHASSOURCECODE INTEGER, ZLOCKED INTEGER, "
    "ZORDER INTEGER, ZPERMANENTLYDELETED INTEGER, ZPINNED INTEGER, ZSHOWNINTODAYWIDGET INTEGER, "
    "ZSKIPSYNC INTEGER, ZTODOCOMPLETED INTEGER, ZTODOINCOMPLETED INTEGER, ZTRASHED INTEGER, ZVERSION "
    "INTEGER, "
    "ZPASSWORD INTEGER, ZSERVERDATA INTEGER, ZARCHIVEDDATE TIMESTAMP, ZCONFLICTUNIQUEIDENTIFIERDATE "
    "TIMESTAMP, "
    "ZCREATIONDATE TIMESTAMP, ZENCRYPTIONDATE TIMESTAMP, ZLOCKEDDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, "
    "ZORDERDATE TIMESTAMP, ZPINNEDDATE TIMESTAMP, ZTRASHEDDATE TIMESTAMP, ZCONFLICTUNIQUEIDENTIFIER VARCHAR, "
    "ZENCRYPTIONUNIQUEIDENTIFIER VARCHAR, ZLASTEDITINGDEVICE VARCHAR, ZSUBTITLE VARCHAR, ZTEXT VARCHAR, "
    "ZTITLE VARCHAR, ZUNIQUEIDENTIFIER VARCHAR, ZENCRYPTEDDATA BLOB, ZVECTORCLOCK BLOB )",
    "CREATE TABLE ZSFNOTEFILE ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDOWNLOADED INTEGER, "
    "ZENCRYPTED INTEGER, ZFILESIZE INTEGER, ZINDEX INTEGER, ZPERMANENTLYDELETED INTEGER, ZSKIPSYNC INTEGER, "
    "ZUNUSED INTEGER, ZUPLOADED INTEGER, ZVERSION INTEGER, ZNOTE INTEGER, ZPASSWORD INTEGER, ZSERVERDATA "
    "INTEGER, "
    "ZANIMATED INTEGER, ZHEIGHT INTEGER, ZWIDTH INTEGER, ZDURATION INTEGER, ZHEIGHT1 INTEGER, ZWIDTH1 "
    "INTEGER, "
    "ZCREATIONDATE TIMESTAMP, ZENCRYPTIONDATE TIMESTAMP, ZINSERTIONDATE TIMESTAMP, ZMODIFICATIONDATE "
    "TIMESTAMP, "
    "ZSEARCHTEXTDATE TIMESTAMP, ZUNUSEDDATE TIMESTAMP, ZUPLOADEDDATE TIMESTAMP, "
    "ZENCRYPTIONUNIQUEIDENTIFIER VARCHAR, ZFILENAME VARCHAR, ZLASTEDITINGDEVICE VARCHAR, "
    "ZNORMALIZEDFILEEXTENSION VARCHAR, ZSEARCHTEXT VARCHAR, ZUNIQUEIDENTIFIER VARCHAR, ZENCRYPTEDDATA BLOB )",
    "CREATE TABLE ZSFPASSWORD ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZBIOMETRY INTEGER, "
    "ZENCRYPTIONVERSION INTEGER, ZCREATIONDATE TIMESTAMP, ZCREATIONDEVICE VARCHAR, ZUNIQUEIDENTIFIER "
    "VARCHAR, "
    "ZENCRYPTEDDATA BLOB, ZHINT BLOB )",
    "CREATE TABLE ZSFNOTETAG ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZENCRYPTED INTEGER, "
    "ZHIDESUBTAGSNOTES INTEGER, ZISROOT INTEGER, ZPINNED INTEGER, ZSORTING INTEGER, ZSORTINGDIRECTION "
    "INTEGER, "
    "ZVERSION INTEGER, ZENCRYPTEDDATE TIMESTAMP, ZHIDESUBTAGSNOTESDATE TIMESTAMP, ZMODIFICATIONDATE "
    "TIMESTAMP, "
    "ZPINNEDDATE TIMESTAMP, ZPINNEDNOTESDATE TIMESTAMP, ZSORTINGDATE TIMESTAMP, ZSORTINGDIRECTIONDATE "
    "TIMESTAMP, "
    "ZTAGCONDATE TIMESTAMP, ZTAGCON VARCHAR, ZTITLE VARCHAR, ZUNIQUEIDENTIFIER VARCHAR, ZSERVERDATA BLOB )",
    "CREATE TABLE Z_5TAGS ( Z_5NOTES INTEGER, Z_13TAGS INTEGER, PRIMARY KEY (Z_5NOTES, Z_13TAGS) )",
    "CREATE TABLE ZSFNOTEBACKLINK ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZVERSION "
    "INTEGER, "
    "ZLINKEDBY INTEGER, ZLINKINGTO INTEGER, ZLOCATION INTEGER, ZMODIFICATIONDATE TIMESTAMP, ZTITLE VARCHAR, "
    "ZUNIQUEIDENTIFIER VARCHAR )",
    "CREATE INDEX ZSFNOTEFILE_ZNOTE_INDEX ON ZSFNOTEFILE (ZNOTE)",
    "CREATE INDEX Z_5TAGS_Z_13TAGS_INDEX ON Z_5TAGS (Z_13TAGS, Z_5NOTES)",
    "CREATE INDEX ZSFNOTEBACKLINK_ZLINKEDBY_INDEX ON ZSFNOTEBACKLINK (ZLINKEDBY)",
    "CREATE INDEX ZSFNOTEBACKLINK_ZLINKINGTO_INDEX ON ZSFNOTEBACKLINK (ZLINKINGTO)",
};

// Upper-case UUID without braces, used for notes, attachments, passwords and encryption ids alike.
QString newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Bear shows the first line, without its heading marks, as the title.
QString titleOf(const QString& text) {
    // Only marks at the very start of the line go: "## Plan #a" gives "Plan #a", while " # Plan"
    // keeps its mark, because the space in front stops the loop and is trimmed afterwards. Empty
    // text gives an empty title.
    QString line = text.section(QLatin1Char('\n'), 0, 0);
    while (line.startsWith(QLatin1Char('#')))
        line.remove(0, 1);
    return line.trimmed();
}

// Takes what follows the first line, turns each run of white space and line breaks into one space
// and keeps at most 200 characters. "Title\none\n\ntwo" gives "one two"; text of a single line
// gives an empty subtitle.
QString subtitleOf(const QString& text) {
    return text.section(QLatin1Char('\n'), 1).simplified().left(200);
}

// Stands in for Bear's encryption: a random prefix and the text's bytes folded with it. Only the simulated
// Bear ever reads it back.
const QByteArray cipherTag = QByteArrayLiteral("BSIM");
// Must stay a multiple of four, because encrypt() fills the prefix in 32-bit pieces.
constexpr int cipherPrefixSize = 16;

// XOR undoes itself, so the same call both encrypts and decrypts: 0x41 folded with 0x0F gives
// 0x4E, and 0x4E folded with 0x0F gives 0x41 again. The prefix repeats along the bytes, so byte 16
// meets prefix byte 0 again. It must not be empty, as the index is taken modulo its size.
QByteArray fold(const QByteArray& bytes, const QByteArray& prefix) {
    QByteArray result = bytes;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = char(result[i] ^ prefix[i % prefix.size()]);
    return result;
}

// Expects the 4-byte tag, the 16-byte prefix and then the folded text. Data of exactly 20 bytes is
// an empty text; anything shorter, or without the tag, throws. A locked note imported with data
// from elsewhere therefore can't be read here.
QString decrypt(const QByteArray& data) {
    if (!data.startsWith(cipherTag) || data.size() < cipherTag.size() + cipherPrefixSize)
        throw BearSimError(QStringLiteral("The note's encrypted data is not the simulated Bear's."));
    const QByteArray prefix = data.mid(cipherTag.size(), cipherPrefixSize);
    return QString::fromUtf8(fold(data.mid(cipherTag.size() + cipherPrefixSize), prefix));
}

// Replaces a file that is already there and throws on failure, where a short write counts as one
// too.
void writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw BearSimError(QStringLiteral("Could not create the folder of ") + path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw BearSimError(QStringLiteral("Could not write ") + path);
}

const QStringList seedWords = {
    QStringLiteral("garden"), QStringLiteral("river"),   QStringLiteral("lantern"), QStringLiteral("café"),
    QStringLiteral("Grüße"),  QStringLiteral("meeting"), QStringLiteral("recipe"),  QStringLiteral("idea"),
    QStringLiteral("naïve"),  QStringLiteral("quiet"),   QStringLiteral("north"),   QStringLiteral("window"),
    QStringLiteral("paper"),  QStringLiteral("morning"), QStringLiteral("travel"),  QStringLiteral("list"),
    QStringLiteral("日本"),   QStringLiteral("budget"),  QStringLiteral("draft"),   QStringLiteral("summer"),
};

// The target is counted in UTF-8 bytes, not characters, since some seed words are not ASCII: "日本"
// is two characters but six bytes. Words are added until the target is reached, so the text can
// run over it by part of a word and its separator. Each twelfth word ends a line. The same
// generator state gives the same text.
QString seedText(int index, int bytes, std::mt19937& random) {
    QString text = QStringLiteral("# Note %1 ").arg(index + 1) + seedWords[random() % seedWords.size()];
    text += QLatin1Char('\n');
    qsizetype size = text.toUtf8().size();
    for (int words = 1; size < bytes; ++words) {
        const QString& word = seedWords[random() % seedWords.size()];
        text += word;
        text += words % 12 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        // The extra byte is the space or line break after the word.
        size += word.toUtf8().size() + 1;
    }
    return text;
}

QByteArray seedBytes(int size, std::mt19937& random) {
    // A PNG signature in front, so the file looks like the image it claims to be.
    QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(char(random() & 0xFF));
    // Matters for sizes below the signature's eight bytes, where the loop adds nothing and the
    // signature itself has to be cut.
    bytes.truncate(size);
    return bytes;
}

// Whether item `index` falls within the first share of a steady spread: exactly round(share * count) items.
bool inShare(int index, double share) {
    // Item `index` is chosen when the rounded running total steps up at it. With a share of 0.25,
    // the totals after items 0 to 5 round to 0, 1, 1, 1, 1 and 2, so items 1 and 5 are chosen. A
    // share of 0 chooses none and a share of 1 chooses each item.
    return int64_t((index + 1) * share + 0.5) > int64_t(index * share + 0.5);
}

} // namespace

// Opens the simulated Bear under this home, or lays it out first if it has no database yet. An
// existing database keeps its notes and is taken to have the schema already.
BearSim::BearSim(const QString& home, std::function<Seconds()> clock)
    : home(home), dataFolder(bearDataFolder(home)), databasePath(bearDatabasePath(home)),
      clock(std::move(clock)) {
    const QString localFiles = joinPath(dataFolder, bearLocalFilesName);
    for (const QString& kind : {bearNoteImagesName, bearNoteFilesName}) {
        if (!QDir().mkpath(joinPath(localFiles, kind)))
            throw BearSimError(QStringLiteral("Could not lay out ") + localFiles);
    }
    // Has to be asked before the open, which creates a missing file.
    const bool existed = QFileInfo::exists(databasePath);
    connection = SQLiteConnection::open(databasePath, false);
    if (existed)
        return;
    // SQLite refuses to switch to WAL inside a transaction, so this runs before the one that
    // creates the tables. The mode is stored in the database file, so an existing database needs
    // no second call.
    connection->run(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection->transaction([&] {
        for (const char* statement : schema)
            connection->run(QString::fromLatin1(statement));
    });
}

// Database dates count from Bear's epoch and the clock's from its own, so a clock reading equal to
// bearEpochOffset is stored as 0.
double BearSim::bearNow() const {
    return clock() - bearEpochOffset;
}

// Makes each edit's date later than the one before, even when the clock stands still or has gone
// back. If the stored date and the clock both say 100, the edit gets 100.001 and the next one
// 100.002. A note without a stored date gets the clock's time.
double BearSim::nextModificationDate(int64_t pk) {
    const auto last =
        connection->rows(QStringLiteral("SELECT ZMODIFICATIONDATE FROM ZSFNOTE WHERE Z_PK = ?"),
                         {SQLValue::integer(pk)}, [](const SQLiteRow& row) { return row.real(0); });
    const double now = bearNow();
    if (last.empty() || !last.front() || *last.front() < now)
        return now;
    return *last.front() + 0.001;
}

// Throws for an unknown id, where an UPDATE that matches no row would pass unnoticed. Notes
// flagged by deleteNote() are still found; only purgeNote() takes the row away.
int64_t BearSim::pk(const QString& id) {
    const auto keys =
        connection->rows(QStringLiteral("SELECT Z_PK FROM ZSFNOTE WHERE ZUNIQUEIDENTIFIER = ?"),
                         {SQLValue::text(id)}, [](const SQLiteRow& row) { return row.integer(0); });
    if (keys.empty() || !keys.front())
        throw BearSimError(QStringLiteral("No note has the id ") + id);
    return *keys.front();
}

// An id passed in must not be in use yet: the table has no unique constraint on it, and pk()
// answers just the first row it gets.
QString BearSim::createNote(const QString& text, const std::optional<QString>& id) {
    const QString noteID = id.value_or(newIdentifier());
    insertNote(text, noteID);
    return noteID;
}

int64_t BearSim::insertNote(const QString& text, const QString& noteID) {
    const double now = bearNow();
    connection->run(
        QStringLiteral("INSERT INTO ZSFNOTE (Z_ENT, Z_OPT, ZARCHIVED, ZENCRYPTED, ZHASFILES, ZHASIMAGES, "
                       "ZHASSOURCECODE, ZLOCKED, ZORDER, ZPERMANENTLYDELETED, ZPINNED, ZSHOWNINTODAYWIDGET, "
                       "ZSKIPSYNC, ZTODOCOMPLETED, ZTODOINCOMPLETED, ZTRASHED, ZVERSION, ZCREATIONDATE, "
                       "ZMODIFICATIONDATE, ZLASTEDITINGDEVICE, ZSUBTITLE, ZTEXT, ZTITLE, ZUNIQUEIDENTIFIER) "
                       "VALUES (?, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, ?, ?, ?, ?, ?, ?, ?)"),
        {SQLValue::integer(noteEntity), SQLValue::real(now), SQLValue::real(now), SQLValue::text(deviceName),
         SQLValue::text(subtitleOf(text)), SQLValue::text(text), SQLValue::text(titleOf(text)),
         SQLValue::text(noteID)});
    // Read before tagFromText(), since an insert made there would change the last row id.
    const int64_t key = connection->lastInsertRowID();
    tagFromText(key, text);
    return key;
}

void BearSim::editNote(const QString& id, const QString& text) {
    editNote(pk(id), text);
}

// Keeps a locked note locked: the new text goes into ZENCRYPTEDDATA, and the empty optionals set
// ZTEXT and ZSUBTITLE to NULL. For an unlocked note it is the other way round, and ZENCRYPTEDDATA
// becomes NULL. The title is stored in plain text in both cases. One statement writes all the
// columns, so a reader never sees text and encrypted data from different edits.
void BearSim::editNote(int64_t key, const QString& text) {
    const bool locked = isLocked(key);
    std::optional<QString> plain;
    std::optional<QByteArray> encrypted;
    std::optional<QString> subtitle;
    if (locked) {
        encrypted = encrypt(text);
    } else {
        plain = text;
        subtitle = subtitleOf(text);
    }
    connection->run(
        QStringLiteral("UPDATE ZSFNOTE SET ZTEXT = ?, ZENCRYPTEDDATA = ?, ZTITLE = ?, ZSUBTITLE = ?, "
                       "ZMODIFICATIONDATE = ?, ZLASTEDITINGDEVICE = ?, ZVERSION = ZVERSION + 1, "
                       "Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
        {SQLValue::text(plain), SQLValue::blob(encrypted), SQLValue::text(titleOf(text)),
         SQLValue::text(subtitle), SQLValue::real(nextModificationDate(key)), SQLValue::text(deviceName),
         SQLValue::integer(key)});
    tagFromText(key, text);
}

// A NULL in ZENCRYPTED counts as unlocked, and so does a key without a row.
bool BearSim::isLocked(int64_t key) {
    return !connection
                ->rows(QStringLiteral("SELECT 1 FROM ZSFNOTE WHERE Z_PK = ? AND ZENCRYPTED = 1"),
                       {SQLValue::integer(key)}, [](const SQLiteRow&) { return true; })
                .empty();
}

// Counts up ZVERSION and Z_OPT but leaves ZMODIFICATIONDATE alone, as do archiving, locking,
// deleting and their opposites. Code that looks only at the modification date won't notice these
// changes.
void BearSim::trashNote(const QString& id) {
    connection->run(
        QStringLiteral("UPDATE ZSFNOTE SET ZTRASHED = 1, ZTRASHEDDATE = ?, ZVERSION = ZVERSION + 1, "
                       "Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
        {SQLValue::real(bearNow()), SQLValue::integer(pk(id))});
}

void BearSim::untrashNote(const QString& id) {
    connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZTRASHED = 0, ZTRASHEDDATE = NULL, "
                                   "ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
                    {SQLValue::integer(pk(id))});
}

// Independent of the trash: the two flags and their dates are separate columns, so a note can be
// archived and trashed at once.
void BearSim::archiveNote(const QString& id) {
    connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZARCHIVED = 1, ZARCHIVEDDATE = ?, "
                                   "ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
                    {SQLValue::real(bearNow()), SQLValue::integer(pk(id))});
}

void BearSim::unarchiveNote(const QString& id) {
    connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZARCHIVED = 0, ZARCHIVEDDATE = NULL, "
                                   "ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
                    {SQLValue::integer(pk(id))});
}

// Answers the password that notes locked here refer to, creating it on first need. The row with
// the lowest key wins, so a password brought in by importLockedNote() is reused if it came first.
// encrypt() doesn't use the random secret; the row only gives ZPASSWORD something to point at.
int64_t BearSim::passwordKey() {
    const auto keys = connection->rows(QStringLiteral("SELECT Z_PK FROM ZSFPASSWORD ORDER BY Z_PK LIMIT 1"),
                                       {}, [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
    if (!keys.empty())
        return keys.front();
    QByteArray secret(32, Qt::Uninitialized);
    // The count is in 32-bit numbers: 32 bytes take 8 of them.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    connection->run(
        QStringLiteral("INSERT INTO ZSFPASSWORD (Z_ENT, Z_OPT, ZBIOMETRY, ZENCRYPTIONVERSION, "
                       "ZCREATIONDATE, ZCREATIONDEVICE, ZUNIQUEIDENTIFIER, ZENCRYPTEDDATA, ZHINT) "
                       "VALUES (?, 1, 0, 1, ?, ?, ?, ?, ?)"),
        {SQLValue::integer(passwordEntity), SQLValue::real(bearNow()), SQLValue::text(deviceName),
         SQLValue::text(newIdentifier()), SQLValue::blob(secret),
         SQLValue::blob(QByteArrayLiteral("simulated hint"))});
    return connection->lastInsertRowID();
}

// The fresh prefix makes the same text encrypt to different bytes each time, so equal data can't
// be expected from equal text. An empty text still gives 20 bytes, the tag and the prefix.
QByteArray BearSim::encrypt(const QString& text) {
    QByteArray prefix(cipherPrefixSize, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(prefix.data()), cipherPrefixSize / 4);
    return cipherTag + prefix + fold(text.toUtf8(), prefix);
}

void BearSim::lockNote(const QString& id) {
    lockNote(pk(id));
}

// Reads the text first, because the UPDATE sets ZTEXT to NULL. The WHERE clause leaves a note that
// is already locked as it is, so its data and encryption id don't change. The transaction also
// covers passwordKey(), which may insert the password row while the UPDATE's values are being
// gathered.
void BearSim::lockNote(int64_t key) {
    const QString text = noteText(key);
    inTransaction([&] {
        connection->run(
            QStringLiteral(
                "UPDATE ZSFNOTE SET ZENCRYPTED = 1, ZENCRYPTEDDATA = ?, ZENCRYPTIONUNIQUEIDENTIFIER = ?, "
                "ZPASSWORD = ?, ZENCRYPTIONDATE = ?, ZTEXT = NULL, ZSUBTITLE = NULL, "
                "ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ? AND COALESCE(ZENCRYPTED, 0) = 0"),
            {SQLValue::blob(encrypt(text)), SQLValue::text(newIdentifier()), SQLValue::integer(passwordKey()),
             SQLValue::real(bearNow()), SQLValue::integer(key)});
    });
}

// The text is decrypted before the UPDATE drops the encrypted data, and the subtitle is built
// again because locking removed it. A note that isn't locked stays unchanged. The password row
// remains, since other notes may point at it.
void BearSim::unlockNote(const QString& id) {
    const int64_t key = pk(id);
    const QString text = noteText(key);
    connection->run(
        QStringLiteral("UPDATE ZSFNOTE SET ZENCRYPTED = 0, ZLOCKED = 0, ZENCRYPTEDDATA = NULL, "
                       "ZENCRYPTIONUNIQUEIDENTIFIER = NULL, ZPASSWORD = NULL, ZTEXT = ?, ZSUBTITLE = ?, "
                       "ZVERSION = ZVERSION + 1, Z_OPT = Z_OPT + 1 WHERE Z_PK = ? AND ZENCRYPTED = 1"),
        {SQLValue::text(text), SQLValue::text(subtitleOf(text)), SQLValue::integer(key)});
}

// Only sets the flag. The row stays and notes() still lists it as deleted, while note() no longer
// finds it.
void BearSim::deleteNote(const QString& id) {
    connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZPERMANENTLYDELETED = 1, ZVERSION = ZVERSION + 1, "
                                   "Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
                    {SQLValue::integer(pk(id))});
}

// Removes the note's row with its attachment rows and tag links, then the attachment folders. The
// attachment ids are collected first because their rows are gone afterwards. The folders go last,
// so that an error in the database leaves the files in place.
void BearSim::purgeNote(const QString& id) {
    const int64_t key = pk(id);
    const auto files =
        connection->rows(QStringLiteral("SELECT ZUNIQUEIDENTIFIER FROM ZSFNOTEFILE WHERE ZNOTE = ?"),
                         {SQLValue::integer(key)}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    inTransaction([&] {
        connection->run(QStringLiteral("DELETE FROM ZSFNOTEFILE WHERE ZNOTE = ?"), {SQLValue::integer(key)});
        connection->run(QStringLiteral("DELETE FROM Z_5TAGS WHERE Z_5NOTES = ?"), {SQLValue::integer(key)});
        connection->run(QStringLiteral("DELETE FROM ZSFNOTE WHERE Z_PK = ?"), {SQLValue::integer(key)});
    });
    for (const QString& file : files) {
        // An empty id would name the folder shared by all attachments of that kind, and removing
        // it would take other notes' files too.
        if (file.isEmpty())
            continue;
        // The query doesn't fetch the kind, so both places are tried; removing a folder that
        // doesn't exist does no harm.
        for (const AttachmentKind kind : {AttachmentKind::image, AttachmentKind::file})
            QDir(attachmentFolder(file, kind)).removeRecursively();
    }
}

// Each attachment has a folder of its own, named by its id, so two files with the same name don't
// collide.
QString BearSim::attachmentFolder(const QString& attachmentID, AttachmentKind kind) const {
    const QString kindFolder = kind == AttachmentKind::image ? bearNoteImagesName : bearNoteFilesName;
    return joinPath(joinPath(joinPath(dataFolder, bearLocalFilesName), kindFolder), attachmentID);
}

QString BearSim::addAttachment(const QString& noteID, const QString& filename, const QByteArray& bytes,
                               AttachmentKind kind) {
    return addAttachment(pk(noteID), filename, bytes, kind);
}

// Refuses a locked note, then writes the file, then the row and the reference in the text. With
// the file first, a failed write throws before the database is touched, and no row points at a
// file that isn't there.
QString BearSim::addAttachment(int64_t key, const QString& filename, const QByteArray& bytes,
                               AttachmentKind kind) {
    if (isLocked(key))
        throw BearSimError(QStringLiteral("The note is locked."));
    const QString fileID = newIdentifier();
    writeFile(joinPath(attachmentFolder(fileID, kind), filename), bytes);
    const bool image = kind == AttachmentKind::image;
    // The link target is percent-encoded, the label is not: an image "my pic.png" becomes
    // "![](my%20pic.png)" and a file "my doc.pdf" becomes "[my doc.pdf](my%20doc.pdf)".
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(filename));
    const QString reference = image ? QStringLiteral("![](%1)").arg(encodedName)
                                    : QStringLiteral("[%1](%2)").arg(filename, encodedName);
    const double now = bearNow();
    inTransaction([&] {
        connection->run(
            QStringLiteral(
                "INSERT INTO ZSFNOTEFILE (Z_ENT, Z_OPT, ZDOWNLOADED, ZENCRYPTED, ZFILESIZE, ZINDEX, "
                "ZPERMANENTLYDELETED, ZSKIPSYNC, ZUNUSED, ZUPLOADED, ZVERSION, ZNOTE, ZCREATIONDATE, "
                "ZINSERTIONDATE, ZMODIFICATIONDATE, ZFILENAME, ZLASTEDITINGDEVICE, "
                "ZNORMALIZEDFILEEXTENSION, ZUNIQUEIDENTIFIER) "
                "VALUES (?, 1, 1, 0, ?, 0, 0, 0, 0, 0, 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {SQLValue::integer(image ? imageEntity : fileEntity), SQLValue::integer(bytes.size()),
             SQLValue::integer(key), SQLValue::real(now), SQLValue::real(now), SQLValue::real(now),
             SQLValue::text(filename), SQLValue::text(deviceName),
             SQLValue::text(QFileInfo(filename).suffix().toLower()), SQLValue::text(fileID)});
        // Going through editNote() also moves the modification date and the version on, so adding
        // an attachment counts as an edit of the text. The reference gets a line of its own at the
        // end.
        editNote(key, noteText(key) + QLatin1Char('\n') + reference);
        connection->run(image ? QStringLiteral("UPDATE ZSFNOTE SET ZHASIMAGES = 1 WHERE Z_PK = ?")
                              : QStringLiteral("UPDATE ZSFNOTE SET ZHASFILES = 1 WHERE Z_PK = ?"),
                        {SQLValue::integer(key)});
    });
    return fileID;
}

QString BearSim::noteText(const QString& id) {
    return noteText(pk(id));
}

// The key must belong to a row, as one from pk() or insertNote() does, because the first result is
// taken without a check. A locked note whose data is NULL or not in the simulated format makes
// decrypt() throw.
QString BearSim::noteText(int64_t key) {
    const auto rows = connection->rows(
        QStringLiteral("SELECT COALESCE(ZENCRYPTED, 0), ZTEXT, ZENCRYPTEDDATA FROM ZSFNOTE WHERE Z_PK = ?"),
        {SQLValue::integer(key)}, [](const SQLiteRow& row) {
            return std::tuple{row.integer(0).value_or(0) != 0, row.textOrEmpty(1), row.blob(2)};
        });
    const auto& [encrypted, text, data] = rows.front();
    return encrypted ? decrypt(data.value_or(QByteArray())) : text;
}

// Texts and image bytes come from one generator and repeat for the same options and tags. Ids and
// the prefixes of locked notes are random on each run. All notes are committed together.
std::vector<QString> BearSim::seed(const SeedOptions& options, const QStringList& tags) {
    std::mt19937 random(options.randomSeed);
    std::vector<QString> ids;
    connection->transaction([&] {
        for (int i = 0; i < options.count; ++i) {
            const QString id = newIdentifier();
            QString text = seedText(i, options.textBytes, random);
            // Tags are dealt out in turn: with three tags, notes 0 to 3 get tags 0, 1, 2 and 0.
            // The mention is added after the text has reached its size, so it comes on top of
            // textBytes.
            if (!tags.isEmpty())
                text += QLatin1Char('\n') + tagMention(tags[i % tags.size()]);
            const int64_t key = insertNote(text, id);
            if (inShare(i, options.attachmentShare))
                addAttachment(key, QStringLiteral("image-%1.png").arg(i + 1),
                              seedBytes(options.attachmentBytes, random), AttachmentKind::image);
            // Counted from the other end, so that locked notes and notes with images overlap little.
            if (inShare(options.count - 1 - i, options.lockedShare))
                lockNote(key);
            ids.push_back(id);
        }
    });
    return ids;
}

// Finds the password by its id or inserts it, so that several notes imported with the same
// password share one row. A row that is already there is used as it stands, without taking over
// the other values.
int64_t BearSim::passwordKey(const BearPassword& password) {
    const auto keys =
        connection->rows(QStringLiteral("SELECT Z_PK FROM ZSFPASSWORD WHERE ZUNIQUEIDENTIFIER = ?"),
                         {SQLValue::text(password.id)}, [](const SQLiteRow& row) { return row.integer(0); });
    if (!keys.empty() && keys.front())
        return *keys.front();
    // Shifts the time to Bear's epoch; an unknown time stays empty and is stored as NULL.
    const auto bearTime = [](std::optional<double> time) {
        return time ? std::optional(*time - bearEpochOffset) : std::nullopt;
    };
    connection->run(
        QStringLiteral("INSERT INTO ZSFPASSWORD (Z_ENT, Z_OPT, ZBIOMETRY, ZENCRYPTIONVERSION, "
                       "ZCREATIONDATE, ZCREATIONDEVICE, ZUNIQUEIDENTIFIER, ZENCRYPTEDDATA, ZHINT) "
                       "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?)"),
        {SQLValue::integer(passwordEntity), SQLValue::integer(password.biometry),
         SQLValue::integer(password.version), SQLValue::real(bearTime(password.created)),
         SQLValue::text(password.device), SQLValue::text(password.id), SQLValue::blob(password.data),
         SQLValue::blob(password.hint)});
    return connection->lastInsertRowID();
}

// Stores the encrypted bytes as they come, without trying to read them, which is why the title has
// to be passed in and the text and subtitle stay NULL. The note gets a new id, so a note the copy
// was taken from is not overwritten. Its creation date is shifted to Bear's epoch, or is the
// present if none is given; the modification date is the present in both cases.
QString BearSim::importLockedNote(const QString& title, const LockedCopy& locked,
                                  std::optional<double> created) {
    const QString id = newIdentifier();
    const double now = bearNow();
    inTransaction([&] {
        // Inside the transaction, so that a failed insert of the note doesn't leave a new password
        // row behind. A copy without a password gets NULL in ZPASSWORD.
        const std::optional<int64_t> password =
            locked.password ? std::optional(passwordKey(*locked.password)) : std::nullopt;
        connection->run(
            QStringLiteral(
                "INSERT INTO ZSFNOTE (Z_ENT, Z_OPT, ZARCHIVED, ZENCRYPTED, ZHASFILES, ZHASIMAGES, "
                "ZHASSOURCECODE, ZLOCKED, ZORDER, ZPERMANENTLYDELETED, ZPINNED, ZSHOWNINTODAYWIDGET, "
                "ZSKIPSYNC, ZTODOCOMPLETED, ZTODOINCOMPLETED, ZTRASHED, ZVERSION, ZCREATIONDATE, "
                "ZMODIFICATIONDATE, ZENCRYPTIONDATE, ZLASTEDITINGDEVICE, ZTITLE, ZUNIQUEIDENTIFIER, "
                "ZENCRYPTEDDATA, ZENCRYPTIONUNIQUEIDENTIFIER, ZPASSWORD) "
                "VALUES (?, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {SQLValue::integer(noteEntity), SQLValue::real(created ? *created - bearEpochOffset : now),
             SQLValue::real(now), SQLValue::real(now), SQLValue::text(deviceName), SQLValue::text(title),
             SQLValue::text(id), SQLValue::blob(locked.data), SQLValue::text(locked.keyID),
             SQLValue::integer(password)});
    });
    return id;
}

// addAttachment() stores 0 in ZINDEX for each file, so among those the row key decides and the
// names come in the order they were added. Files flagged as permanently deleted are left out.
std::vector<QString> BearSim::attachmentNames(const QString& id) {
    return connection->rows(QStringLiteral("SELECT COALESCE(ZFILENAME, '') FROM ZSFNOTEFILE WHERE ZNOTE = ? "
                                           "AND COALESCE(ZPERMANENTLYDELETED, 0) = 0 ORDER BY ZINDEX, Z_PK"),
                            {SQLValue::integer(pk(id))},
                            [](const SQLiteRow& row) { return row.textOrEmpty(0); });
}

// Answers nothing for an unknown or deleted note, where the calls that go through pk() throw for
// an unknown id. Trashed and archived notes are found.
std::optional<BearSim::Listing> BearSim::note(const QString& id) {
    for (const Listing& listing : notes()) {
        if (listing.id == id && !listing.deleted)
            return listing;
    }
    return std::nullopt;
}

// Lists each row in the order of creation, with trashed, archived and deleted notes included;
// callers filter by the flags.
std::vector<BearSim::Listing> BearSim::notes() {
    return connection->rows(
        QStringLiteral("SELECT COALESCE(ZUNIQUEIDENTIFIER, ''), COALESCE(ZTITLE, ''), COALESCE(ZTRASHED, 0), "
                       "COALESCE(ZARCHIVED, 0), COALESCE(ZENCRYPTED, 0), COALESCE(ZPERMANENTLYDELETED, 0) "
                       "FROM ZSFNOTE ORDER BY Z_PK"),
        {}, [](const SQLiteRow& row) {
            const auto flag = [&](int column) { return row.integer(column).value_or(0) != 0; };
            // Filled by position, so the values must keep the order of the SELECT: id, title,
            // trashed, archived, encrypted, permanently deleted.
            return Listing{row.textOrEmpty(0), row.textOrEmpty(1), flag(2), flag(3), flag(4), flag(5)};
        });
}

} // namespace quillby
