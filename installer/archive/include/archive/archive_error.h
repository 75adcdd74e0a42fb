// The error the ZIP layer raises when a whole archive cannot be read or written (missing or
// damaged archive, a folder or file that cannot be written, a file that cannot be read).
// Problems of a single entry while extracting are not errors: the entry is passed over.
#pragma once

#include <stdexcept>
#include <string>

namespace archive {

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace archive
