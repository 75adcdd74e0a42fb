// Emptying, removing and measuring folder trees, linked into both programs.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// Deletes every file of the tree below the folder; with removeFolders also every subfolder and
// the folder itself once they are empty. Files that cannot be deleted (read-only, in use) stay,
// and so do the folders that hold them; nothing is reported. A folder link is never entered:
// only the link itself is removed (with removeFolders), so clearing a folder can never reach
// anything outside it. An empty path deletes nothing.
void DeleteFolderTree(const std::string& folder, bool removeFolders);

// The bytes of every file in the tree below the folder (folder links not entered; 0 for a
// missing folder).
std::uint64_t FolderTreeSize(const std::string& folder);

}  // namespace common
