// Errors raised by the database layers. Callers catch std::runtime_error; the kinds exist so
// that tests and the install run can tell a missing column from a refused statement.
#pragma once

#include <stdexcept>
#include <string>

namespace dbupgrade {

// Any failure of a database operation; the message is GBK text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A column asked for by name that the data set does not have (also: the data set is closed).
class FieldNotFoundError : public DbError {
public:
    explicit FieldNotFoundError(const std::string& field);
};

// A word asked for beyond the end of a word list.
class ListIndexError : public std::runtime_error {
public:
    explicit ListIndexError(std::size_t index);
};

// A text that should have been a whole number.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const std::string& text);
};

// Opening, writing or closing a file failed.
class InOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as a whole number (optional sign, decimal digits, surrounding blanks allowed);
// ConvertError for anything else, also for a value beyond 32 bits.
int StrToInt(const std::string& text);

}  // namespace dbupgrade
