#include "clearout/removal_run.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "archive/archive_error.h"
#include "archive/zip_extract.h"
#include "archive/zip_folder.h"
#include "clearout/kept_files.h"
#include "common/build_settings.h"
#include "common/folder_tree.h"
#include "dbservice/service_functions.h"
#include "installer/registry_view.h"
#include "pipeline/package_list.h"
#include "pipeline/previous_installation.h"
#include "pipeline/smart_backup.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/firewall.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_folders.h"

namespace clearout {

namespace {

// The part of a relative path (a key path, a path below the folder) before its last component;
// GBK-aware: a trail byte 0x5C is no separator.
std::string ParentPart(const std::string& path) {
    const std::string name = win::paths::NameOf(path);
    return path.size() > name.size() ? path.substr(0, path.size() - name.size() - 1) : std::string();
}

// Deletes a key and everything below it in the product's registry view; true when it is gone.
// RegDeleteTree works in the view of the handle it is given (the 32-bit one here, where the
// 32-bit installers wrote); Wine keeps the two views apart as Windows does.
bool DeleteKeyTree(const std::string& path) {
    const std::string name = win::paths::NameOf(path);
    const std::string parentPath = ParentPart(path);
    win::HKEY parent = nullptr;
    const win::LSTATUS opened = win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, parentPath.c_str(), 0,
                                                   win::KEY_ALL_ACCESS | installer::kProductRegistryView, &parent);
    if (opened == win::ERROR_FILE_NOT_FOUND) return true;
    if (opened != win::ERROR_SUCCESS) return false;
    const win::LSTATUS deleted = win::RegDeleteTreeA(parent, name.c_str());
    win::RegCloseKey(parent);
    return deleted == win::ERROR_SUCCESS || deleted == win::ERROR_FILE_NOT_FOUND;
}

// Deletes a key when nothing is left in it (the maker's keys above the product's).
void DeleteKeyIfEmpty(const std::string& path) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | installer::kProductRegistryView,
                           &key) != win::ERROR_SUCCESS)
        return;
    char name[512];
    win::DWORD size = sizeof name;
    const bool hasKey = win::RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == win::ERROR_SUCCESS;
    size = sizeof name;
    const bool hasValue = win::RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == win::ERROR_SUCCESS;
    win::RegCloseKey(key);
    if (!hasKey && !hasValue) DeleteKeyTree(path);
}

}  // namespace

RemovalResult RemovalRun::Run() {
    RemovalResult result;
    installer::PreviousInstallation previous(context_, ui_);
    ui_.ShowStatus("正在结束Kanvio程序...");
    previous.StopOldPrograms();
    // A server that has not stopped is never touched: nothing has been removed then.
    if (!previous.StopOldServices()) {
        result.left.push_back("服务未能停止，没有删除任何内容");
        result.code = RemovalExitCode::FailedPartWay;
        ui_.LogLine("Left: " + result.left.back());
        return result;
    }
    // The data's archive comes before anything goes: without it the removal stops here, and
    // the database service runs again.
    if (removeData_ && !ArchiveData(result)) {
        installer::StartDbService();
        result.code = RemovalExitCode::FailedPartWay;
        for (const std::string& line : result.left) ui_.LogLine("Left: " + line);
        return result;
    }
    RemoveServices(result);
    RemoveRegistration(result);
    RemoveShortcuts(result);
    if (removeData_) DeleteData(result);
    RemoveFiles(result);
    if (!result.left.empty())
        result.code = RemovalExitCode::FailedPartWay;
    else if (!result.atRestart.empty())
        result.code = RemovalExitCode::RestartNeeded;
    for (const std::string& line : result.left) ui_.LogLine("Left: " + line);
    for (const std::string& file : result.atRestart) ui_.LogLine("In use, deleted at the next restart: " + file);
    return result;
}

void RemovalRun::RemoveServices(RemovalResult& result) {
    const struct {
        std::string name, label;
    } services[] = {{installer::DbServiceName, "数据库服务"},
                    {installer::kBackupServiceName, "Kanvio自动备份服务"},
                    {installer::kFtpServiceName, "FTP服务"}};
    for (const auto& s : services) {
        if (s.name.empty()) continue;
        ui_.ShowStatus("卸载" + s.label);
        if (!installer::RemoveServiceByName(s.name)) result.left.push_back("服务 " + s.name + " 未能删除");
    }
}

void RemovalRun::RemoveRegistration(RemovalResult& result) {
    const std::string dir = context_.InstallDir();
    ui_.ShowStatus("删除防火墙例外");
    try {
        win::FwAuthorizedApplications applications;
        for (const auto& e : installer::ProductFirewallExceptions(dir))
            if (win::FAILED(applications.Remove(e.program))) result.left.push_back("防火墙例外 " + std::string(e.name));
        applications.RemoveNamed(installer::InstallerFirewallException::kName);
    } catch (...) {
        result.left.push_back("防火墙例外");
    }
    ui_.ShowStatus("删除注册表项");
    win::HKEY run = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, installer::kRunKey, 0,
                           win::KEY_ALL_ACCESS | installer::kProductRegistryView, &run) == win::ERROR_SUCCESS) {
        const win::LSTATUS status = win::RegDeleteValueA(run, installer::kRunValueName);
        if (status != win::ERROR_SUCCESS && status != win::ERROR_FILE_NOT_FOUND)
            result.left.push_back(std::string("HKLM\\") + installer::kRunKey + "\\" + installer::kRunValueName);
        win::RegCloseKey(run);
    }
    for (const char* key : {installer::kUninstallKey, installer::kRootDirKey})
        if (!DeleteKeyTree(key)) result.left.push_back(std::string("HKLM\\") + key);
    // The maker's keys above the product's go when the product was all they held.
    const std::string product = ParentPart(installer::kRootDirKey);
    DeleteKeyIfEmpty(product);
    DeleteKeyIfEmpty(ParentPart(product));
}

void RemovalRun::RemoveShortcuts(RemovalResult& result) {
    ui_.ShowStatus("删除快捷方式");
    const struct {
        int csidl;
        const char* name;
    } folders[] = {{win::CSIDL_DESKTOPDIRECTORY, "the account's desktop"},
                   {win::CSIDL_STARTMENU, "the account's Start menu"},
                   {win::CSIDL_COMMON_DESKTOPDIRECTORY, "the common desktop"},
                   {win::CSIDL_COMMON_STARTMENU, "the common Start menu"}};
    // The all-users folders are where the installer writes the shortcuts; the account's hold
    // copies that older installers left. A machine without one of them gets a log line.
    for (const auto& f : folders) {
        const std::string folder = installer::SpecialFolderPath(f.csidl).value_or("");
        if (folder.empty()) {
            ui_.LogLine(std::string("Shortcuts: this machine has no folder for ") + f.name + " (CSIDL " +
                        std::to_string(f.csidl) + "); nothing to remove there");
            continue;
        }
        for (const std::string& link : {installer::ProgramShortcutName(context_), installer::RemovalShortcutName(context_)}) {
            const std::string path = folder + "\\" + link;
            if (win::FileExists(path) && !win::DeleteFileA(path.c_str())) result.left.push_back(path);
        }
    }
}

bool RemovalRun::ArchiveData(RemovalResult& result) {
    const std::string data = context_.InstallDir() + kDataFolder;
    if (!win::DirectoryExists(data)) return true;
    ui_.ShowStatus("正在备份数据库...");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string folder = installer::BackupFolder(context_.FInstallDrive);
    const std::string archivePath = folder + installer::BackupArchiveName(context_.FAppName, context_.FBuildVersion, local);
    try {
        if (!win::DirectoryExists(folder) && win::ForceDirectories(folder))
            win::SetFileAttributesA(folder.c_str(), win::FILE_ATTRIBUTE_HIDDEN);
        archive::ZipFolderOptions options;
        options.password = settings::kPackagePassword;
        const archive::ZipFolderSummary written = archive::ZipFolder(data, archivePath, options);
        // Read back: every entry decodes with its checksum, and as many bytes come out as went in.
        const std::string check = folder + "~clearout-check\\";
        common::DeleteFolderTree(check, true);
        archive::ExtractOptions extract;
        extract.password = settings::kPackagePassword;
        const archive::ExtractSummary read = archive::ExtractArchive(archivePath, check, extract);
        const std::uint64_t readBytes = common::FolderTreeSize(check);
        common::DeleteFolderTree(check, true);
        if (!read.failed.empty() || !read.refused.empty() || readBytes != written.bytes)
            throw archive::ArchiveError("the archive does not read back complete");
    } catch (const std::exception& error) {
        result.left.push_back("数据库备份失败（" + archivePath + "：" + error.what() + "），没有删除任何内容");
        return false;
    }
    result.dataArchive = archivePath;
    ui_.LogLine("The database was archived to " + archivePath + " and read back complete");
    return true;
}

void RemovalRun::DeleteData(RemovalResult& result) {
    const std::string data = context_.InstallDir() + kDataFolder;
    if (result.dataArchive.empty() || !win::DirectoryExists(data)) return;
    ui_.ShowStatus("正在删除数据库...");
    common::DeleteFolderTree(data, true);
    if (win::DirectoryExists(data)) result.left.push_back(data);
}

void RemovalRun::RemoveFiles(RemovalResult& result) {
    const std::string dir = context_.InstallDir();
    ui_.ShowStatus("正在删除程序文件...");
    std::vector<std::string> files;
    if (auto listed = installer::ReadPackageList(dir)) {
        files = *listed;
        // The service manager ships at the top of the package and the install moves it beside the server.
        for (const std::string& file : *listed)
            if (win::text::UpperAscii(file) == "KVOMYSQL.EXE") files.push_back("VelmoraMySQL\\KvoMySQL.exe");
    } else {
        // Installed by an installer that kept no list: only the product's programs by their
        // well-known names go; everything else in the folder stays.
        ui_.LogLine(std::string("No ") + installer::kPackageListName +
                    " in the folder (an older installer): only the product's known programs are removed");
        for (const auto& e : installer::ProductFirewallExceptions(dir)) files.push_back(e.program.substr(dir.size()));
        files.push_back("Kanvio.exe");
    }
    auto last = [](const std::string& file) {
        const std::string upper = win::text::UpperAscii(file);
        return upper == win::text::UpperAscii(installer::kRemovalProgramName) ||
               upper == win::text::UpperAscii(installer::kPackageListName);
    };
    std::stable_partition(files.begin(), files.end(), [&](const std::string& f) { return !last(f); });
    files.push_back(installer::kPackageListName);
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        if (KeptFile(file, removeData_)) continue;
        const std::string path = dir + file;
        if (!win::FileExists(path)) continue;
        for (std::string f = ParentPart(file); !f.empty(); f = ParentPart(f)) folders.push_back(f);
        // A read-only file is no reason to stay (DeleteFile refuses it). A file that a program
        // holds open, or the image of a running program, fails with a sharing violation or
        // access denied on Windows. Wine may let a running image go at once: either way the file
        // goes now or at the next restart.
        win::SetFileAttributesA(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
        if (win::DeleteFileA(path.c_str())) continue;
        const win::DWORD error = win::GetLastError();
        if (!win::MoveFileExA(path.c_str(), nullptr, win::MOVEFILE_DELAY_UNTIL_REBOOT))
            result.left.push_back(path + "（错误 " + std::to_string(error) + "）");
        else if (win::text::UpperAscii(file) == win::text::UpperAscii(installer::kRemovalProgramName))
            // The program that the caller started runs from it until this copy has ended: it
            // goes at the next restart without making the removal wait for one.
            ui_.LogLine("The started removal program goes at the next restart: " + path);
        else
            result.atRestart.push_back(path);
    }
    // Folders left empty, the deepest first; a folder with anything else in it stays.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders)
        if (installer::IsFolderEmpty(dir + folder)) win::RemoveDirectoryA((dir + folder).c_str());
    if (installer::IsFolderEmpty(dir)) win::RemoveDirectoryA(dir.c_str());
    // A folder that holds only what goes at the restart goes after it (Windows deletes a folder
    // registered so when it is empty by then).
    else if (win::DirectoryExists(dir) && win::FileExists(dir + installer::kRemovalProgramName))
        win::MoveFileExA(dir.substr(0, dir.size() - 1).c_str(), nullptr, win::MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace clearout
