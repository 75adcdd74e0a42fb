// The installer's build settings: the Comments text of its own version block, read through the
// transient inst.ini into the install context. The main window reads them when it is shown; an
// unattended run without a window reads them the same way.
#pragma once

#include <functional>
#include <string>

#include "installer/install_context.h"

namespace installer {

// Reads [WWW] BuildVersion and FileVersion and [SYSTEM] ShortCompanyName, runs `versionKeysRead`
// (the window shows its logo, title and version there), then reads [www] packName and [WWW]
// MySql, and deletes inst.ini again. A missing version block leaves every value empty. Raises
// std::runtime_error when inst.ini cannot be written or deleted.
void ReadInstallerSettings(const std::string& ownFileName, InstallContext& context,
                           const std::function<void()>& versionKeysRead = {});

}  // namespace installer
