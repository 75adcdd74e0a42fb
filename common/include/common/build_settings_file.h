// The transient inst.ini: the build settings (the Comments text of a program's own version
// block) written beside the program, read as an INI file and deleted again.
#pragma once

#include <functional>
#include <string>

#include "platform/profile.h"

namespace common {

// The folder of the program's executable (a Windows path) with its trailing backslash,
// followed by "inst.ini".
std::string InstIniPathFor(const std::string& executablePath);

// Writes `buildSettings` followed by CR LF as the whole content of `iniPath` (an existing file
// is replaced), opens it as an INI file, lets `readKeys` read it, releases it and deletes the
// file. Raises std::runtime_error when the file cannot be written or deleted; an error that
// `readKeys` raises travels on. The file is deleted on every failure after it was written, as
// far as that is possible.
void ReadBuildSettings(const std::string& iniPath, const std::string& buildSettings,
                       const std::function<void(const win::TIniFile&)>& readKeys);

}  // namespace common
