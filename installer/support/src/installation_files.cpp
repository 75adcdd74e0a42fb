#include <vector>

#include "common/run_logs.h"
#include "dbservice/db_provisioning.h"
#include "installation_pieces.h"
#include "installer/install_context.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/shell_folders.h"
#include "support_bundle/ini_scrub.h"

namespace installer {

namespace {

std::string ErrorText() { return "error " + std::to_string(win::GetLastError()); }

void CopyFolder(BundleFolder& bundle, const std::string& folder, const std::string& bundleName) {
    win::WIN32_FIND_DATAA data{};
    win::HANDLE find = win::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == win::INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        // A link leads out of the folder to what is not the logs'.
        if (data.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
            CopyFolder(bundle, path, bundleName + "\\" + name);
        } else if (std::optional<std::string> bytes = win::ReadFileBytes(path)) {
            bundle.WriteBytes(bundleName + "\\" + name, *bytes);
        } else {
            bundle.Missing(path, "cannot be read (" + ErrorText() + ")");
        }
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
}

}  // namespace

std::string FindInstallationFolder(BundleFolder& bundle) {
    std::string dir = RegReadString(win::HKEY_LOCAL_MACHINE, kRootDirKey, kRootDirValueName);
    if (!dir.empty()) return AddTrailingBackslash(dir);
    try {
        dir = DbServiceFolder(DbServiceName);
    } catch (const RegistryReadError& error) {
        bundle.Missing("installation folder", std::string("no rootdir value, and the services cannot be read: ") + error.what());
        return "";
    }
    if (dir.empty()) {
        bundle.Missing("installation folder",
                       "no rootdir value in HKEY_LOCAL_MACHINE\\" + std::string(kRootDirKey) +
                           " (32-bit view) and no database service " + DbServiceName + ": the product is not installed");
        return "";
    }
    bundle.Missing("rootdir value", "not in the registry; the installation folder " + dir + " is the database service's");
    return dir;
}

void CopyInstallationFiles(BundleFolder& bundle, const std::string& installDir) {
    struct File {
        const char* path;     // below the installation folder
        const char* name;     // in the bundle
        bool scrub;
    };
    for (const File& file : {File{"custom\\updatelog.log", "updatelog.log", false},
                             File{"VelmoraMySQL\\my.ini", "my.ini", true}, File{"conf\\config.ini", "config.ini", true}}) {
        const std::string path = installDir + file.path;
        const std::optional<std::string> bytes = win::ReadFileBytes(path);
        if (!bytes) {
            bundle.Missing(file.name, path + (win::FileExists(path) ? " cannot be read (" + ErrorText() + ")" : " does not exist"));
            continue;
        }
        bundle.WriteBytes(file.name, file.scrub ? ScrubPasswords(*bytes) : *bytes);
    }
}

void CopyAlwaysOnLogs(BundleFolder& bundle) {
    const std::string folder = common::RunLogFolder();
    if (folder.empty()) {
        bundle.Missing("logs", "the system names no program data folder");
        return;
    }
    if (!win::DirectoryExists(folder)) {
        bundle.Missing("logs", folder + " does not exist");
        return;
    }
    CopyFolder(bundle, folder, "logs");
}

}  // namespace installer
