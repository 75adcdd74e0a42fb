// Which folders the preparation may empty.
#pragma once

#include <string>

namespace installer {

// True for an absolute path ("X:\...") that names a folder below a drive root. Emptying a
// drive root (or the bare "\" an empty path box would give) would delete every file of the
// drive, so such a folder is never emptied.
bool MayEmptyFolder(const std::string& path);

}  // namespace installer
