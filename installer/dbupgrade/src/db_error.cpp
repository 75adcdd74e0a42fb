/*
 * Builds the messages of the database errors and reads whole numbers strictly, raising
 * ConvertError instead of falling back to a default.
 */
#include "dbupgrade/db_error.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace dbupgrade {

FieldNotFoundError::FieldNotFoundError(const std::string& field) : DbError("Field '" + field + "' not found") {}

ListIndexError::ListIndexError(std::size_t index)
    : std::runtime_error("List index out of bounds (" + std::to_string(index) + ")") {}

ConvertError::ConvertError(const std::string& text) : std::runtime_error("'" + text + "' is not a valid integer value") {}

int StrToInt(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) throw ConvertError(text);
    const std::string trimmed = text.substr(begin, end - begin + 1);
    std::size_t digits = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (digits == trimmed.size()) throw ConvertError(text);
    // Checked by hand because strtoll stops at the first character it cannot use and would take
    // "12x" as 12.
    for (std::size_t i = digits; i < trimmed.size(); ++i)
        if (trimmed[i] < '0' || trimmed[i] > '9') throw ConvertError(text);
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), nullptr, 10);
    // ERANGE catches what exceeds long long; the limits catch what fits there but not in an int,
    // such as 2147483648.
    if (errno == ERANGE || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw ConvertError(text);
    return static_cast<int>(value);
}

}  // namespace dbupgrade
