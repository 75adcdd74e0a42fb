#include "support_bundle/bundle_gathering.h"

#include "bundle_folder.h"
#include "installation_pieces.h"
#include "system_state.h"

namespace installer {

std::vector<std::string> GatherSupportBundle(const std::string& folder, const std::string& ownExecutable) {
    BundleFolder bundle(folder);
    const std::string installDir = FindInstallationFolder(bundle);
    CopyAlwaysOnLogs(bundle);
    if (!installDir.empty()) CopyInstallationFiles(bundle, installDir);
    else bundle.Missing("updatelog.log, my.ini, config.ini", "no installation folder");
    WriteRegistryText(bundle);
    WriteServicesText(bundle);
    WriteDrivesText(bundle);
    WriteVersionText(bundle, installDir, ownExecutable);
    bundle.WriteMissing();
    return bundle.MissingLines();
}

}  // namespace installer
