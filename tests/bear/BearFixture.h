/*
 * Gives tests a simulated Bear together with the BearLibrary that reads it, and a recorder for the
 * SQL a connection runs. A test changes Bear's side through sim or change and reads it back with
 * load, loadOne or scan. Each of these makes its own library.read call.
 */
#pragma once

#include "BearSim.h"
#include "bear/BearLibrary.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace quillby::test {

// A simulated Bear under a temporary home, with a clock the test sets, and our reader of it.
struct BearFixture : testing::Test {
    TempHome home;
    // sim's clock reads this at each call, so assigning to it moves Bear's time. Declared before
    // sim, so that it has its value when sim is built.
    Seconds now = 1'700'000'000.25;
    BearSim sim{home.path(), [this] { return now; }};
    BearLibrary library{sim.dataFolder};

    int64_t pk(const QString& id) { return sim.pk(id); }

    // Runs SQL on Bear's database; every `?` is bound to `key`.
    void change(const QString& sql, int64_t key) {
        // Counts question marks in the plain text of the SQL, so none may stand inside a string
        // literal.
        std::vector<SQLValue> values(size_t(sql.count(QLatin1Char('?'))), SQLValue::integer(key));
        sim.db().run(sql, values);
    }

    std::vector<std::pair<int64_t, BearNote>> load(const std::vector<int64_t>& keys) {
        return library.read(
            [&](SQLiteConnection& connection) { return library.loadNotes(keys, connection); });
    }

    BearNote loadOne(const QString& id) {
        const auto note =
            library.read([&](SQLiteConnection& connection) { return library.loadNote(pk(id), connection); });
        // Records a failure but does not end the test, hence the empty note returned below.
        EXPECT_TRUE(note.has_value()) << id.toStdString();
        return note.value_or(BearNote{});
    }

    ChangeScan scan(const std::map<QString, QString>& known = {}, const std::set<QString>& lockedIDs = {},
                    const std::map<QString, QString>& lockGone = {},
                    const std::map<QString, QString>& marks = {}, size_t limit = 1000) {
        return library.read([&](SQLiteConnection& connection) {
            return library.scanChanges(connection, known, lockedIDs, lockGone, marks, limit);
        });
    }
};

// Records the SQL of every statement a connection starts while it lives.
class StatementLog {
public:
    // SQLite keeps one trace callback for each connection, so a second log would replace the
    // first. The connection must outlive the log, whose destructor uses the handle.
    explicit StatementLog(SQLiteConnection& connection) : handle(connection.handle()) {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementLog::record, this);
    }
    ~StatementLog() { sqlite3_trace_v2(handle, 0, nullptr, nullptr); }
    // SQLite holds this object's address, and a copy's destructor would end the trace.
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    QStringList statements;

private:
    static int record(unsigned, void* context, void* statement, void*) {
        static_cast<StatementLog*>(context)->statements.append(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        return 0;
    }
    sqlite3* handle;
};

} // namespace quillby::test
