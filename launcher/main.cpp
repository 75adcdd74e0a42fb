// The launcher's program entry: the start-up reading of its own version block and build
// settings. Any failure ends the launcher silently.
#include <string>

#include "common/build_settings.h"
#include "common/build_settings_file.h"
#include "common/version_info.h"
#include "platform/files.h"
#include "platform/win_types.h"

namespace {

common::VersionStrings VersionStrings;
std::string InstIniPath;

// Server mode from [WWW] IsServer: only mode 1 changes what the launcher writes; any value but
// "1" and "2" counts as mode 0.
int ServerModeOf(const std::string& value) {
    if (value == "1") return 1;
    if (value == "2") return 2;
    return 0;
}

}  // namespace

int main() {
    try {
        char ownPath[win::MAX_PATH + 1] = {};
        win::DWORD n = win::GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
        if (n == 0 || n >= sizeof ownPath) return 0;
        common::ReadVersionInfo(ownPath, VersionStrings, settings::kLauncherCopyright);
        InstIniPath = common::InstIniPathFor(ownPath);
        int serverMode = 0;
        common::ReadBuildSettings(InstIniPath, VersionStrings.Comments, [&](const win::TIniFile& ini) {
            serverMode = ServerModeOf(ini.ReadString("WWW", "IsServer", ""));
        });
        static_cast<void>(serverMode);
    } catch (...) {
        // The launcher shows no message: it just ends.
    }
    return 0;
}
