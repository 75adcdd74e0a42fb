// The installer's program entry: the start-up reading of its own version block and build
// settings. The installer window takes over from here.
#include <string>

#include "common/build_settings_file.h"
#include "common/version_info.h"
#include "platform/files.h"
#include "platform/win_types.h"

namespace {

common::VersionStrings VersionStrings;

struct BuildSettings {
    std::string BuildVersion;
    std::string FileVersion;
    std::string ShortCompanyName;
    std::string PackName;
    std::string AppName;
};

}  // namespace

int main() {
    BuildSettings read;
    try {
        char ownPath[win::MAX_PATH + 1] = {};
        win::DWORD n = win::GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
        if (n == 0 || n >= sizeof ownPath) return 0;
        common::ReadVersionInfo(ownPath, VersionStrings);
        common::ReadBuildSettings(common::InstIniPathFor(ownPath), VersionStrings.Comments,
                                  [&](const win::TIniFile& ini) {
                                      read.BuildVersion = ini.ReadString("WWW", "BuildVersion", "");
                                      read.FileVersion = ini.ReadString("WWW", "FileVersion", "");
                                      read.ShortCompanyName = ini.ReadString("SYSTEM", "ShortCompanyName", "");
                                      read.PackName = ini.ReadString("www", "packName", "");
                                      read.AppName = ini.ReadString("WWW", "MySql", "");
                                  });
    } catch (...) {
        // Reported by the installer window once it exists; the fields stay empty.
    }
    return 0;
}
