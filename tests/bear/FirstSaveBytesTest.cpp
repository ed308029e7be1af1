// A first save by the Saver against the same library saved note by note, each note read and stored on its
// own with nothing kept between them: every stored byte must be the same.

#include "SaverFixture.h"

#include <QDir>
#include <QFile>
#include <map>

using namespace quillby;
using namespace quillby::test;

namespace {

// Every row of every table but the status table, each value with its SQL type and its bytes.
std::map<QString, std::vector<QByteArray>> storedRows(const HistoryStore& store) {
    std::lock_guard guard(HistoryStoreTestPeer::lock(store));
    SQLiteConnection& db = HistoryStoreTestPeer::db(store);
    std::map<QString, std::vector<QByteArray>> tables;
    const auto names =
        db.rows(QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'status' ORDER BY name"),
                {}, [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    for (const QString& name : names) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &statement, nullptr), SQLITE_OK);
        std::vector<QByteArray>& rows = tables[name];
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QByteArray row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const int type = sqlite3_column_type(statement, column);
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
                row += QByteArray::number(type) + ':' +
                       QByteArray(bytes, sqlite3_column_bytes(statement, column)).toHex() + ' ';
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
    }
    return tables;
}

// The stored copies by name, with their bytes.
std::map<QString, QByteArray> storedFiles(const HistoryStore& store) {
    std::map<QString, QByteArray> files;
    const QDir folder(store.attachmentsFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files[name] = file.readAll();
    }
    return files;
}

struct FirstSaveBytesTest : SaverFixture {};

TEST_F(FirstSaveBytesTest, TheSaverStoresWhatSavingEachNoteAloneStores) {
    // Enough notes for several batches, with attachments and locked notes among them.
    const auto ids = sim->seed(SeedOptions{
        .count = 130, .attachmentShare = 0.2, .lockedShare = 0.1, .textBytes = 300, .attachmentBytes = 2000});
    // Two notes with the same bytes, an empty note, a trashed and an archived one.
    sim->addAttachment(ids[1], QStringLiteral("same.png"), QByteArray(500, 's'));
    sim->addAttachment(ids[2], QStringLiteral("same.png"), QByteArray(500, 's'));
    sim->createNote(QString());
    sim->trashNote(ids[3]);
    sim->archiveNote(ids[4]);

    ASSERT_TRUE(pass(true).is(SavingState::Kind::saving));
    const auto saved = history();

    const auto alone = HistoryStore::open(home.file(QStringLiteral("alone")));
    const ChangeScan all = saver->bear.read([&](SQLiteConnection& connection) {
        return saver->bear.scanChanges(connection, {}, {}, {}, {}, ids.size() * 2);
    });
    for (const auto& [note, mark] : all.loaded)
        alone->save(note, mark, now);

    const auto rows = storedRows(*saved);
    EXPECT_EQ(rows.at(QStringLiteral("versions")).size(), 131u);
    EXPECT_EQ(rows, storedRows(*alone));
    EXPECT_EQ(storedFiles(*saved), storedFiles(*alone));
}

} // namespace
