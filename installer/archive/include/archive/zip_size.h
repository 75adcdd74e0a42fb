// What an archive holds, read from its central directory alone (no entry is decoded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archive {

// The sum of the uncompressed sizes of every entry of the archive (a Windows path). Raises
// ArchiveError when the archive cannot be opened or read.
std::uint64_t UnpackedSize(const std::string& archivePath);

// The names of every entry of the archive, decoded as the extraction decodes them (GBK, with
// the separators as stored), in archive order. Raises ArchiveError like UnpackedSize.
std::vector<std::string> EntryNames(const std::string& archivePath);

}  // namespace archive
