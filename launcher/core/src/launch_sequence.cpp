#include "launcher/launch_sequence.h"

#include <stdexcept>

#include "common/build_settings.h"
#include "common/build_settings_file.h"
#include "common/folder_tree.h"
#include "launcher/temp_dir.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/resources.h"

namespace launcher {

common::VersionStrings VersionStrings;
std::string InstIniPath;
std::string UnpackDir;

namespace {

struct CarriedFile {
    const char* name;
    const char* type;
    const char* fileName;
};

const CarriedFile kPackage = {"inst", "dll", "inst.dll"};
const CarriedFile kInstaller = {"Brennic", "exe", "Brennic.exe"};
// Written in server mode 1 only, in this order.
const CarriedFile kServerFiles[] = {
    {"login", "dll", "login.dll"},
    {"about", "dll", "about.dll"},
    {"velmysql", "dll", "velmysql.dll"},
};

// Writes a carried resource unchanged into the unpack folder, streamed (the package is far too
// large to be held in memory), replacing a file of that name.
void WriteCarriedFile(win::HMODULE resources, const CarriedFile& file) {
    win::HRSRC resource = win::FindResourceA(resources, file.name, file.type);
    if (resource == nullptr) throw std::runtime_error(std::string("missing resource ") + file.name);
    const std::string target = UnpackDir + "\\" + file.fileName;
    if (!win::CopyResourceToFile(resources, resource, target.c_str()))
        throw std::runtime_error("cannot write " + target);
}

// An existing unpack folder is removed with everything an earlier run left in it; files that
// cannot be deleted stay in the re-created folder.
void PrepareUnpackDir() {
    if (win::DirectoryExists(UnpackDir)) common::DeleteFolderTree(UnpackDir, true);
    if (!win::ForceDirectories(UnpackDir)) throw std::runtime_error("cannot create " + UnpackDir);
}

// The installer's full path in quotation marks, no arguments. A Windows name never holds a
// quotation mark; a temporary folder that does would make another command line of it.
void StartInstaller(const std::string& installerPath) {
    if (installerPath.find('"') != std::string::npos) throw std::runtime_error("unusable installer path");
    const std::string commandLine = "\"" + installerPath + "\"";
    win::WinExec(commandLine.c_str(), win::SW_SHOW);
}

}  // namespace

int ServerModeOf(const std::string& isServer) {
    if (isServer == "1") return 1;
    if (isServer == "2") return 2;
    return 0;
}

bool RunLaunchSequence(const std::string& ownPath, win::HMODULE resources, WaitView& view) {
    bool unpackDirMade = false;
    try {
        common::ReadVersionInfo(ownPath, VersionStrings, settings::kLauncherCopyright);
        InstIniPath = common::InstIniPathFor(ownPath);
        int serverMode = 0;
        common::ReadBuildSettings(InstIniPath, VersionStrings.Comments, [&](const win::TIniFile& ini) {
            serverMode = ServerModeOf(ini.ReadString("WWW", "IsServer", ""));
        });
        UnpackDir = UnpackDirOf(GetTempDir());
        PrepareUnpackDir();
        unpackDirMade = true;
        view.ShowBusyCursor();
        WriteCarriedFile(resources, kPackage);
        WriteCarriedFile(resources, kInstaller);
        if (serverMode == 1) {
            for (const CarriedFile& file : kServerFiles) WriteCarriedFile(resources, file);
        }
        StartInstaller(UnpackDir + "\\" + kInstaller.fileName);
        view.Close();
        view.ShowDefaultCursor();
        return true;
    } catch (...) {
        // No message: the launcher just ends, leaving what it wrote, but no empty unpack folder.
        if (unpackDirMade) win::RemoveDirectoryA(UnpackDir.c_str());  // only an empty folder goes
        view.Close();
        return false;
    }
}

}  // namespace launcher
