// The temporary files of the ZIP layer and how to know them again. An extraction writes each
// file as "." + name + "." + 16 hexadecimal digits + ".part" beside its target and a folder
// archive as its final name + ".part-" + 6 letters or digits; both are renamed into place when
// complete. A process killed in between leaves them behind: they belong to no archive and to
// no installation, so they are never stored and may be removed by the next run.
#pragma once

#include <string>

namespace archive {

// True for a file name (no folder) that an interrupted extraction leaves.
bool IsExtractionLeftover(const std::string& name);

// True for a file name (no folder) that an interrupted folder archive leaves beside an archive
// whose own name ends in finalSuffix (for example ".db"); any suffix when it is empty.
bool IsArchiveLeftover(const std::string& name, const std::string& finalSuffix = {});

}  // namespace archive
