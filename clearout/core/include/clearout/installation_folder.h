// Which installation the removal program removes: the folder it was started from, but only
// when the registry's "rootdir" (32-bit view) and the database service's folder agree with it.
// A disagreement means two installations, or one whose records are damaged: removing by any
// one of them could take the program files from under a database that another one serves.
#pragma once

#include <string>

namespace clearout {

struct InstallationCheck {
    bool agreed = false;
    std::string reason;  // why not, for the user and the log (GBK)
};

// ownFolder with its trailing backslash. A missing rootdir or database service is no
// disagreement (an install that failed half-way); a different folder is.
InstallationCheck CheckInstallationFolder(const std::string& ownFolder);

// The registry's "rootdir" in the 32-bit view, or "" when there is none.
std::string RegisteredRootDir();

}  // namespace clearout
