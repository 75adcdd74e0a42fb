// The picture backup folders of the product and their new names.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct FolderRename {
    std::string oldPath;
    std::string newPath;
};

// The product's backup folder on the install drive: "<drive>:\Kanvio备份\".
std::string PictureBackupRoot(const std::string& installDrive);

// The renames, in the order they must run (inner folders before the folders that hold them).
std::vector<FolderRename> PictureFolderRenames(const std::string& installDrive);

// Renames a file or folder through the shell, silently and without questions. True when the
// shell reports success; a target that exists already makes it fail.
bool ShellRenamePath(const std::string& OldPath, const std::string& NewPath);

}  // namespace installer
