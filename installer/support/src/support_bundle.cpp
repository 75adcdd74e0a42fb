#include "support_bundle/support_bundle.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <random>

#include "archive/zip_folder.h"
#include "common/folder_tree.h"
#include "installer/install_context.h"
#include "installer/installer_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/security.h"
#include "support_bundle/bundle_gathering.h"

namespace installer {

namespace {

// The product's name when the build settings cannot be read.
constexpr char kShippedProductName[] = "Kanvio";

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string SwitchName(const std::string& argument) { return Upper(argument.substr(0, argument.find('='))); }

struct Refusal {
    std::string reason;
};

// The bundle's file from the arguments; the silent switches may come along (a bundle never
// shows a window), any other switch is refused.
std::string BundleFileOf(const std::vector<std::string>& arguments) {
    std::optional<std::string> file;
    for (const std::string& argument : arguments) {
        const std::string name = SwitchName(argument);
        if (name == "/SILENT" || name == "/VERYSILENT" || name == "/SUPPRESSMSGBOXES") continue;
        if (name != "/COLLECT") throw Refusal{argument + " does not go with /COLLECT"};
        if (file) throw Refusal{"/COLLECT is given twice"};
        const std::size_t eq = argument.find('=');
        if (eq == std::string::npos || eq + 1 == argument.size())
            throw Refusal{"/COLLECT needs the file to write: /COLLECT=\"file.zip\""};
        file = argument.substr(eq + 1);
    }
    if (!file) throw Refusal{"/COLLECT is missing"};
    return *file;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A file named relative to the current folder, as a command prompt user gives it, made full.
std::string FullPath(const std::string& file) {
    if (file.size() >= 3 && IsLetter(file[0]) && file[1] == ':' && file[2] == '\\') return file;
    if (file.rfind("\\\\", 0) == 0) return file;
    char current[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetCurrentDirectoryA(sizeof current, current);
    if (n == 0 || n > win::MAX_PATH) throw Refusal{"the current folder cannot be read for " + file};
    return AddTrailingBackslash(std::string(current, n)) + file;
}

// A new folder in the temporary folder that only SYSTEM and the Administrators can open: the
// logs gathered there are readable by administrators only where they come from.
std::string CreateGatheringFolder() {
    char temp[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > win::MAX_PATH) throw Refusal{"the system names no temporary folder"};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "KanvioBundle-%08X%08X", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
        const std::string folder = AddTrailingBackslash(std::string(temp, n)) + name;
        if (win::CreatePrivateDirectoryA(folder.c_str())) return folder;
        if (win::GetLastError() != win::ERROR_ALREADY_EXISTS) break;
    }
    throw Refusal{"no folder can be made in the temporary folder " + std::string(temp, n) + " (error " +
                  std::to_string(win::GetLastError()) + ")"};
}

// The product's name from the installer's build settings, as the install run reads it.
void UseBuildSettings(const std::string& ownExecutable) {
    InstallContext context;
    try {
        ReadInstallerSettings(ownExecutable, context);
    } catch (const std::exception&) {
    }
    DbServiceName = context.FAppName.empty() ? kShippedProductName : context.FAppName;
}

struct FolderRemoval {
    std::string folder;
    ~FolderRemoval() { common::DeleteFolderTree(folder, true); }
};

int Refuse(const std::string& reason) {
    std::fprintf(stderr, "Brennic: no support bundle was written: %s\n", win::text::GbkToUtf8(reason).c_str());
    return 1;
}

}  // namespace

bool AsksForSupportBundle(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (SwitchName(argument) == "/COLLECT") return true;
    return false;
}

int CollectSupportBundle(const std::vector<std::string>& arguments, const std::string& ownExecutable) {
    std::string file;
    try {
        file = FullPath(BundleFileOf(arguments));
    } catch (const Refusal& refusal) {
        return Refuse(refusal.reason);
    }
    const std::string parent = win::paths::ParentOf(file);
    if (!win::DirectoryExists(parent)) return Refuse("the folder " + parent + " does not exist");
    if (win::DirectoryExists(file)) return Refuse(file + " is a folder");
    UseBuildSettings(ownExecutable);
    std::vector<std::string> missing;
    try {
        const FolderRemoval gathering{CreateGatheringFolder()};
        missing = GatherSupportBundle(gathering.folder, ownExecutable);
        archive::ZipFolderOptions options;
        archive::ZipFolder(gathering.folder, file, options);
    } catch (const Refusal& refusal) {
        return Refuse(refusal.reason);
    } catch (const std::exception& error) {
        return Refuse(file + ": " + error.what());
    }
    std::printf("Support bundle written: %s\n", win::text::GbkToUtf8(file).c_str());
    if (!missing.empty()) std::printf("Not in it (missing.txt says why): %zu pieces\n", missing.size());
    return 0;
}

}  // namespace installer
