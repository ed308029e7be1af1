/*
 * Times two pieces of bare SQLite work and returns one figure for each. The first opens a
 * database, reads a query to its last row and closes it, for two queries in each run. The second
 * copies a history into memory, builds an empty target from the same schema, then commits the rows
 * again one version at a time. Loading, indexing and preparing come before that second clock
 * starts.
 */
#include "SaverFloors.h"

#include "BenchMeasures.h"
#include "bear/BearStatements.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace quillby::bench {

namespace {

// Exits at once with no cleanup, so callers need no error path.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "floors: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(db, sql.c_str());
    return statement;
}

sqlite3* open(const QString& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
        fail(db, "open");
    return db;
}

// A table's rows as SQLite gave them, with its column names.
struct Table {
    std::vector<std::string> columns;
    // Each value is an owned copy, freed by the destructor. Copying a Table would free the same
    // values twice, so tables are filled through a reference instead.
    std::vector<std::vector<sqlite3_value*>> rows;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() {
        for (auto& row : rows)
            for (sqlite3_value* value : row)
                sqlite3_value_free(value);
    }

    size_t column(const char* name) const {
        const auto found = std::find(columns.begin(), columns.end(), name);
        if (found == columns.end()) {
            std::fprintf(stderr, "floors: no column %s\n", name);
            std::exit(1);
        }
        return size_t(found - columns.begin());
    }
};

void load(sqlite3* db, const std::string& sql, Table& table) {
    sqlite3_stmt* statement = prepare(db, sql);
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        table.columns.emplace_back(sqlite3_column_name(statement, i));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto& row = table.rows.emplace_back();
        // A column's value is valid only until the next step or finalize, so it is duplicated. The
        // copies also outlive the connection they came from.
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(statement, i)));
    }
    sqlite3_finalize(statement);
}

// NULL becomes an empty string. Numbers come back as text, so an integer id of 12 and the text
// "12" give the same key.
std::string text(sqlite3_value* value) {
    const auto* bytes = sqlite3_value_text(value);
    return bytes ? reinterpret_cast<const char*>(bytes) : std::string();
}

// Index of each row by the text of one of its columns.
std::multimap<std::string, size_t> indexBy(const Table& table, const char* column) {
    std::multimap<std::string, size_t> index;
    const size_t at = table.column(column);
    for (size_t row = 0; row < table.rows.size(); ++row)
        index.emplace(text(table.rows[row][at]), row);
    return index;
}

// Inserts one table's rows, leaving out a row the target already holds.
class Inserter {
public:
    Inserter(sqlite3* db, const std::string& table, const Table& rows) : db(db), rows(rows) {
        // One placeholder for each loaded column: three columns give VALUES (?, ?, ?). No column
        // names are listed, so the target's columns must match in number and order.
        std::string sql = "INSERT OR IGNORE INTO " + table + " VALUES (";
        for (size_t i = 0; i < rows.columns.size(); ++i)
            sql += i ? ", ?" : "?";
        statement = prepare(db, sql + ")");
    }
    ~Inserter() { sqlite3_finalize(statement); }

    // `row` is a position in the loaded table, not an id. A row skipped by OR IGNORE still ends in
    // SQLITE_DONE. Without the reset, SQLite would refuse the next call's bindings.
    void insert(size_t row) {
        for (size_t i = 0; i < rows.columns.size(); ++i)
            sqlite3_bind_value(statement, int(i + 1), rows.rows[row][i]);
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(db, "insert");
        sqlite3_reset(statement);
    }

private:
    sqlite3* db;
    const Table& rows;
    sqlite3_stmt* statement = nullptr;
};

} // namespace

// Needs `runs` of at least 1. With 5 runs the result is the third smallest time; with 4 it is
// index 2, the upper of the middle two. Opening and closing the handle count toward each run.
double passStatementsMs(const QString& bearDatabase, int runs) {
    const std::string statements[] = {noteCountQuery.toStdString(), signatureQuery.toStdString()};
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& sql : statements) {
            sqlite3* db = open(bearDatabase, SQLITE_OPEN_READONLY);
            exec(db, "BEGIN DEFERRED");
            sqlite3_stmt* statement = prepare(db, sql);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // Asking for the text makes SQLite convert each value; stepping alone would leave
                // that work out of the time.
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    sqlite3_column_text(statement, i);
            }
            sqlite3_finalize(statement);
            exec(db, "COMMIT");
            sqlite3_close(db);
        }
        times.push_back(secondsSince(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double replaySeconds(const QString& history, const QString& target, int commits) {
    sqlite3* source = open(history, SQLITE_OPEN_READONLY);
    Table schema, notes, versions, links, attachments, files, passwords;
    // Automatic indexes have no SQL and names starting with sqlite_ are reserved, so neither can
    // be created by hand in the target.
    load(source,
         "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
         schema);
    load(source, "SELECT * FROM notes", notes);
    load(source, "SELECT * FROM versions ORDER BY id", versions);
    load(source, "SELECT * FROM version_attachments", links);
    load(source, "SELECT * FROM attachments", attachments);
    load(source, "SELECT * FROM bear_files", files);
    load(source, "SELECT * FROM passwords", passwords);
    sqlite3_close(source);

    QFile::remove(target);
    sqlite3* db = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    exec(db, "PRAGMA journal_mode = DELETE");
    exec(db, "PRAGMA synchronous = FULL");
    exec(db, "PRAGMA fullfsync = ON");
    exec(db, "PRAGMA foreign_keys = ON");
    for (const auto& row : schema.rows)
        exec(db, text(row[0]).c_str());

    const auto noteRows = indexBy(notes, "id");
    const auto linkRows = indexBy(links, "version_id");
    const auto attachmentRows = indexBy(attachments, "file");
    const auto fileRows = indexBy(files, "file");
    const auto passwordRows = indexBy(passwords, "id");
    const size_t noteID = versions.column("note_id"), versionID = versions.column("id"),
                 passwordID = versions.column("password_id"), linkFile = links.column("file");
    double seconds = 0;
    {
        // The inner block destroys the inserters, and so finalizes their statements, before the
        // database is closed.
        Inserter note(db, "notes", notes), version(db, "versions", versions),
            link(db, "version_attachments", links), attachment(db, "attachments", attachments),
            file(db, "bear_files", files), password(db, "passwords", passwords);
        sqlite3_stmt* status =
            prepare(db, "INSERT OR REPLACE INTO status (key, value) VALUES ('lastLevelWithBear', ?)");

        const auto start = std::chrono::steady_clock::now();
        for (const auto& row : versions.rows) {
            exec(db, "BEGIN IMMEDIATE");
            // Rows a version refers to go in before it, so that foreign keys checked at insert
            // find them. A note with three versions is looked up three times; once its key is
            // present, the repeats are ignored.
            for (auto [at, end] = passwordRows.equal_range(text(row[passwordID])); at != end; ++at)
                password.insert(at->second);
            for (auto [at, end] = noteRows.equal_range(text(row[noteID])); at != end; ++at)
                note.insert(at->second);
            const auto [first, last] = linkRows.equal_range(text(row[versionID]));
            for (auto at = first; at != last; ++at) {
                const std::string kept = text(links.rows[at->second][linkFile]);
                for (auto [copy, end] = attachmentRows.equal_range(kept); copy != end; ++copy)
                    attachment.insert(copy->second);
                for (auto [copy, end] = fileRows.equal_range(kept); copy != end; ++copy)
                    file.insert(copy->second);
            }
            // `row` refers to an element of the vector, so its distance from the start is its
            // position. The link rows follow because they name this version's id.
            version.insert(size_t(&row - versions.rows.data()));
            for (auto at = first; at != last; ++at)
                link.insert(at->second);
            exec(db, "COMMIT");
        }
        // Tops up the commit count: 120 versions and `commits` of 200 give 80 more, writing 120 to
        // 199 under one key. If the versions already reach `commits`, none are added.
        for (int i = int(versions.rows.size()); i < commits; ++i) {
            exec(db, "BEGIN IMMEDIATE");
            sqlite3_bind_int(status, 1, i);
            if (sqlite3_step(status) != SQLITE_DONE)
                fail(db, "status");
            sqlite3_reset(status);
            exec(db, "COMMIT");
        }
        seconds = secondsSince(start);
        sqlite3_finalize(status);
    }
    sqlite3_close(db);
    return seconds;
}

} // namespace quillby::bench
