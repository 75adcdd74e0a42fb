/*
 * Takes the Comments text of the program's version block, has it presented as an INI file and
 * copies the values into the context and the global ShortCompanyName. A key that is absent
 * overwrites its field with an empty string.
 */
#include "installer/installer_settings.h"

#include "common/build_settings_file.h"
#include "common/version_info.h"

namespace installer {

void ReadInstallerSettings(const std::string& ownFileName, InstallContext& context,
                           const std::function<void()>& versionKeysRead) {
    common::VersionStrings strings;
    common::ReadVersionInfo(ownFileName, strings);  // a missing block leaves the settings empty
    common::ReadBuildSettings(common::InstIniPathFor(ownFileName), strings.Comments, [&](const win::TIniFile& ini) {
        context.FBuildVersion = ini.ReadString("WWW", "BuildVersion", "");
        context.FFileVersion = ini.ReadString("WWW", "FileVersion", "");
        ShortCompanyName = ini.ReadString("SYSTEM", "ShortCompanyName", "");
        // FPackName and FAppName still hold their earlier values during this call, so the callback
        // must not depend on them.
        if (versionKeysRead) versionKeysRead();
        context.FPackName = ini.ReadString("www", "packName", "");
        context.FAppName = ini.ReadString("WWW", "MySql", "");
    });
}

}  // namespace installer
