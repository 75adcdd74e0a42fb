// Writing the finished store: one form per system (win32/ holds the Windows one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jetwriter {

// Writes the bytes to a temporary file beside `path` and renames it over `path` once they are
// all on disk, so a reader never sees half a store. Throws JetError.
void CommitStoreFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace jetwriter
