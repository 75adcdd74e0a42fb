// What an archive holds, read from its central directory alone (no entry is decoded).
#pragma once

#include <cstdint>
#include <string>

namespace archive {

// The sum of the uncompressed sizes of every entry of the archive (a Windows path). Raises
// ArchiveError when the archive cannot be opened or read.
std::uint64_t UnpackedSize(const std::string& archivePath);

}  // namespace archive
