#pragma once

#include "platform/Failure.h"

#include <QString>
#include <cstdint>

struct sqlite3;

namespace quillby {

// A failed SQLite call: the handle's extended result code and SQLite's own message, read right after it.
// Declared apart from SQLiteConnection.h so that catching it does not bring in sqlite3.h.
class SQLiteError : public Failure {
public:
    SQLiteError(int code, QString message) : code(code), message(std::move(message)) {}

    // Reads the extended code and message of the handle's last failed call.
    static SQLiteError fromHandle(sqlite3* handle);

    int32_t code;
    QString message;

    int primaryCode() const { return code & 0xFF; }
    // SQLITE_FULL: the disk, or the database's page limit, is full.
    bool isOutOfSpace() const;
    QString description() const override { return message; }
    bool operator==(const SQLiteError& other) const { return code == other.code && message == other.message; }
};

} // namespace quillby
