#pragma once

#include "platform/Paths.h"
#include "store/HistoryStore.h"
#include "store/SQLiteConnection.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <utility>

namespace quillby::test {

// A plain note as Bear's reader would hand it over.
inline BearNote plainNote(const QString& id, const QString& title = QStringLiteral("Title"),
                          const QString& text = QStringLiteral("Text")) {
    BearNote note;
    note.id = id;
    note.title = title;
    note.text = text;
    note.created = 1000.0;
    note.modified = 2000.0;
    note.device = QStringLiteral("Mac");
    return note;
}

// An attachment whose file lies at `path` with `bytes`; no file is written when `bytes` is absent.
inline BearFile bearFile(const QString& id, const QString& path, const std::optional<QByteArray>& bytes) {
    if (bytes)
        writeFile(path, *bytes);
    BearFile file;
    file.id = id;
    file.filename = QFileInfo(path).fileName();
    file.size = bytes ? bytes->size() : 0;
    file.location = path;
    return file;
}

// The first column of every row of a query as text, "NULL" for NULL.
inline std::vector<QString> column(SQLiteConnection& db, const QString& sql,
                                   const std::vector<SQLValue>& values = {}) {
    return db.rows(sql, values,
                   [](const SQLiteRow& row) { return row.text(0).value_or(QStringLiteral("NULL")); });
}

inline int64_t count(SQLiteConnection& db, const QString& sql, const std::vector<SQLValue>& values = {}) {
    return db.rows(sql, values, [](const SQLiteRow& row) { return row.integer(0).value_or(-1); }).front();
}

// Names of the items in the history's "attachments" folder, hidden ones included.
QStringList attachmentNames(const HistoryStore& store);

// Records every row change and every statement that runs on a connection while it lives.
class WriteRecorder {
public:
    explicit WriteRecorder(SQLiteConnection& db);
    ~WriteRecorder();
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    // "INSERT notes", "UPDATE version_attachments", …
    std::vector<QString> changes;
    std::vector<QString> statements;

private:
    sqlite3* handle;
};

} // namespace quillby::test
