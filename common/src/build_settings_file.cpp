/*
 * Puts a program's build settings into a short-lived INI file beside its executable, lets the
 * caller's function read them, and then deletes the file.
 */
#include "common/build_settings_file.h"

#include <stdexcept>

#include "common/path_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win_types.h"

namespace common {

std::string InstIniPathFor(const std::string& executablePath) {
    return IncludeTrailingBackslash(win::paths::ParentOf(executablePath)) + "inst.ini";
}

void ReadBuildSettings(const std::string& iniPath, const std::string& buildSettings,
                       const std::function<void(const win::TIniFile&)>& readKeys) {
    if (!win::WriteFileBytes(iniPath, buildSettings + "\r\n"))
        throw std::runtime_error("cannot write " + iniPath + " (error " + std::to_string(win::GetLastError()) + ")");
    try {
        // Declared inside the try block so that the file is released before either delete below
        // runs.
        const win::TIniFile ini(iniPath);
        readKeys(ini);
    } catch (...) {
        // The settings are not left lying about when reading them failed.
        win::DeleteFileA(iniPath.c_str());
        // The result of the delete is ignored here, so the caller receives the original error.
        throw;
    }
    if (!win::DeleteFileA(iniPath.c_str()))
        throw std::runtime_error("cannot delete " + iniPath + " (error " + std::to_string(win::GetLastError()) + ")");
}

}  // namespace common
