// The files a folder archive holds: every regular file below the root, files of a folder before
// its subfolders, names sorted; hidden and system files (through the stand-in's attributes),
// the temporary files of interrupted extractions and archives, and symbolic links are left out.
// Hidden and system folders are walked.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host_files.h"

namespace archive::detail {

struct SourceFile {
    std::string hostPath;
    std::string name;            // relative to the root, host (UTF-8) names joined with '/'
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::uint32_t attributes = 0;  // DOS attributes to store (read-only, archive)
};

using ExcludedFile = FileIdentity;

// rootWindows is the root as a Windows path, rootHost its host path. The links left out (symbolic
// links, junctions, other reparse points; neither followed nor stored) are added to links as
// Windows paths. Raises ArchiveError when a folder cannot be listed.
std::vector<SourceFile> ListFolderFiles(const std::string& rootWindows, const std::string& rootHost,
                                        const std::vector<ExcludedFile>& excluded, std::vector<std::string>& links);

}  // namespace archive::detail
