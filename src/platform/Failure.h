#pragma once

#include <QString>
#include <exception>
#include <string>

namespace quillby {

// The base of every error this program throws, so that the edge of the user interface can catch one type.
class Failure : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string whatText;
};

// The text of any error: a Failure's description (SQLite's own message for an SQLiteError), else what().
QString describe(const std::exception& error);

} // namespace quillby
