/*
 * Puts a library into states that plain editing does not lead to: a second row for a note, a note
 * stripped of its encrypted data, an attachment whose file is a folder, FIFO, socket or link. The
 * methods write straight to the database through `connection` or to the disk.
 * replaceAttachmentFile finds its target with attachmentPath, and each file operation that fails
 * there throws through check().
 */
#include "BearSim.h"
#include "platform/BearPaths.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

namespace quillby {

namespace {

void check(bool done, const QString& what) {
    if (!done)
        throw BearSimError(QStringLiteral("Could not ") + what);
}

} // namespace

int64_t BearSim::duplicateNoteRow(const QString& id, const QString& text, bool deleted) {
    // The column names are read from the table itself, so the copy carries over whatever columns
    // it has. Z_PK is left out because the copy needs a key of its own; the original's would
    // clash.
    QStringList columns;
    for (const QString& column :
         connection->rows(QStringLiteral("SELECT name FROM pragma_table_info('ZSFNOTE')"), {},
                          [](const SQLiteRow& row) { return row.textOrEmpty(0); })) {
        if (column != QLatin1String("Z_PK"))
            columns << column;
    }
    const QString list = columns.join(QStringLiteral(", "));
    const int64_t original = pk(id);
    int64_t copy = 0;
    // Copy and changes go in one transaction, so the duplicate is not committed while it still has
    // the original's text. The title is the text's first line: "A\nB" gives "A". Columns not set
    // here keep the original's values.
    connection->transaction([&] {
        connection->run(
            QStringLiteral("INSERT INTO ZSFNOTE (%1) SELECT %1 FROM ZSFNOTE WHERE Z_PK = ?").arg(list),
            {SQLValue::integer(original)});
        copy = connection->lastInsertRowID();
        const QString title = text.section(QLatin1Char('\n'), 0, 0);
        connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZTEXT = ?, ZTITLE = ?, ZPERMANENTLYDELETED = ?, "
                                       "ZMODIFICATIONDATE = ? WHERE Z_PK = ?"),
                        {SQLValue::text(text), SQLValue::text(title), SQLValue::integer(deleted ? 1 : 0),
                         SQLValue::real(nextModificationDate(original)), SQLValue::integer(copy)});
    });
    return copy;
}

void BearSim::dropEncryptedData(const QString& id) {
    // Both counters go up with the change, while the modification date and the other columns stay
    // as they were.
    connection->run(QStringLiteral("UPDATE ZSFNOTE SET ZENCRYPTEDDATA = NULL, ZVERSION = ZVERSION + 1, "
                                   "Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"),
                    {SQLValue::integer(pk(id))});
}

QString BearSim::attachmentPath(const QString& noteID, const QString& filename) {
    const auto ids = connection->rows(
        QStringLiteral(
            "SELECT COALESCE(ZUNIQUEIDENTIFIER, '') FROM ZSFNOTEFILE WHERE ZNOTE = ? AND ZFILENAME = ?"),
        {SQLValue::integer(pk(noteID)), SQLValue::text(filename)},
        [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    if (ids.empty())
        throw BearSimError(QStringLiteral("The note has no attachment ") + filename);
    // The image folder is tried before the file folder. isSymLink() is asked too because exists()
    // follows links and answers false for one whose target is gone. When neither folder has the
    // file, the answer is a path where nothing exists.
    for (const AttachmentKind kind : {AttachmentKind::image, AttachmentKind::file}) {
        const QString path = joinPath(attachmentFolder(ids.front(), kind), filename);
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            return path;
    }
    return joinPath(attachmentFolder(ids.front(), AttachmentKind::file), filename);
}

void BearSim::replaceAttachmentFile(const QString& noteID, const QString& filename, OddFile kind,
                                    const QString& target) {
    const QString path = attachmentPath(noteID, filename);
    const QByteArray name = QFile::encodeName(path);
    // This kind swaps the folder around the attachment, with everything in it, for a link to
    // `target`. It has to return before the code below, which works on the file itself.
    if (kind == OddFile::folderLink) {
        const QString folder = QFileInfo(path).path();
        check(QDir(folder).removeRecursively(), QStringLiteral("remove ") + folder);
        check(QFile::link(target, folder), QStringLiteral("link ") + folder);
        return;
    }
    // The file has to go first, since none of the calls that follow can put a FIFO, socket or link
    // where something already exists.
    check(QFile::remove(path), QStringLiteral("remove ") + path);
    switch (kind) {
    case OddFile::folder:
        check(QDir().mkpath(path), QStringLiteral("make the folder ") + path);
        break;
    case OddFile::fifo:
        check(::mkfifo(name.constData(), 0600) == 0, QStringLiteral("make the FIFO ") + path);
        break;
    case OddFile::socket:
        check(::mknod(name.constData(), S_IFSOCK | 0600, 0) == 0, QStringLiteral("make the socket ") + path);
        break;
    case OddFile::fileLink:
        check(QFile::link(target, path), QStringLiteral("link ") + path);
        break;
    // Not reached: this kind has already returned above.
    case OddFile::folderLink:
        break;
    }
}

} // namespace quillby
