#include "launcher/launch_sequence.h"

#include <stdexcept>

#include "common/build_settings.h"
#include "common/build_settings_file.h"
#include "common/folder_tree.h"
#include "launcher/temp_dir.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/handles.h"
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

// The installer's full path in quotation marks, followed by the arguments handed on. A Windows
// name never holds a quotation mark; a temporary folder that does would make another command
// line of it. Returns the process to wait for when `start` asks for it, otherwise null.
win::HANDLE StartInstaller(const std::string& installerPath, const InstallerStart* start) {
    if (installerPath.find('"') != std::string::npos) throw std::runtime_error("unusable installer path");
    std::string commandLine = "\"" + installerPath + "\"";
    if (start != nullptr)
        for (const std::string& argument : start->arguments) commandLine += " " + QuoteArgument(argument);
    if (start == nullptr || !start->wait) {
        win::WinExec(commandLine.c_str(), win::SW_SHOW);
        return nullptr;
    }
    win::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_SHOW;
    win::PROCESS_INFORMATION process{};
    if (!win::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &startup,
                             &process))
        throw std::runtime_error("cannot start " + installerPath);
    win::CloseHandle(process.hThread);
    return process.hProcess;
}

std::string UpperSwitchName(const std::string& argument) {
    std::string name = argument.substr(0, argument.find('='));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

bool HasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    for (const std::string& argument : arguments)
        if (UpperSwitchName(argument) == name) return true;
    return false;
}

bool WaitsForInstaller(const std::vector<std::string>& arguments) {
    for (const char* name : {"/SILENT", "/VERYSILENT", "/?", "/HELP"})
        if (HasSwitch(arguments, name)) return true;
    return false;
}

std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < argument.size();) {
        const std::size_t length = win::text::CharLength(argument, i);
        if (length == 1 && argument[i] == '\\') {
            ++backslashes;
        } else {
            // Backslashes count only right before a quotation mark (or the closing one).
            if (length == 1 && argument[i] == '"') quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        quoted.append(argument, i, length);
        i += length;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

int ServerModeOf(const std::string& isServer) {
    if (isServer == "1") return 1;
    if (isServer == "2") return 2;
    return 0;
}

bool RunLaunchSequence(const std::string& ownPath, win::HMODULE resources, WaitView& view, InstallerStart* start) {
    try {
        common::ReadVersionInfo(ownPath, VersionStrings, settings::kLauncherCopyright);
        InstIniPath = common::InstIniPathFor(ownPath);
        int serverMode = 0;
        common::ReadBuildSettings(InstIniPath, VersionStrings.Comments, [&](const win::TIniFile& ini) {
            serverMode = ServerModeOf(ini.ReadString("WWW", "IsServer", ""));
        });
        UnpackDir = UnpackDirOf(GetTempDir());
        PrepareUnpackDir();
        view.ShowBusyCursor();
        WriteCarriedFile(resources, kPackage);
        WriteCarriedFile(resources, kInstaller);
        if (serverMode == 1) {
            for (const CarriedFile& file : kServerFiles) WriteCarriedFile(resources, file);
        }
        win::HANDLE installer = StartInstaller(UnpackDir + "\\" + kInstaller.fileName, start);
        view.Close();
        view.ShowDefaultCursor();
        if (installer != nullptr) {
            win::WaitForSingleObject(installer, win::INFINITE);
            const bool ended = win::GetExitCodeProcess(installer, &start->exitCode);
            win::CloseHandle(installer);
            if (!ended) return false;
        }
        return true;
    } catch (...) {
        // No message: the launcher just ends, leaving what it wrote.
        view.Close();
        return false;
    }
}

}  // namespace launcher
