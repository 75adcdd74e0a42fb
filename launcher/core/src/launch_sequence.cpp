#include "launcher/launch_sequence.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "common/build_settings.h"
#include "common/build_settings_file.h"
#include "common/exit_record.h"
#include "common/folder_tree.h"
#include "launcher/failure_report.h"
#include "launcher/temp_dir.h"
#include "platform/drives.h"
#include "platform/file_retry.h"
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

// A failed start-up, in words for the user (GBK): what failed and what to do.
class StartupFailure : public std::runtime_error {
public:
    explicit StartupFailure(const std::string& text) : std::runtime_error(text) {}
};

const char kDamagedLauncher[] = "安装程序已损坏，其携带的安装文件不完整。\r\n请重新下载安装程序。";

// Room on the temporary folder's drive beyond what is written: the installer's own temporary
// files and the file system's overhead.
constexpr std::uint64_t kSpaceMargin = std::uint64_t{32} << 20;

std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// The files are written only where they fit: a drive that fills half-way through the package
// would fail with a less clear error and leave the user guessing.
void CheckSpaceFor(win::HMODULE resources, const std::vector<CarriedFile>& files) {
    std::uint64_t needed = kSpaceMargin;
    for (const CarriedFile& file : files) {
        win::HRSRC resource = win::FindResourceA(resources, file.name, file.type);
        if (resource == nullptr) throw StartupFailure(kDamagedLauncher);
        needed += win::SizeofResource(resources, resource);
    }
    win::ULARGE_INTEGER available{};
    // A drive whose free space cannot be read is left to the writing, which says what failed.
    if (!win::GetDiskFreeSpaceExA(UnpackDir.c_str(), &available, nullptr, nullptr)) return;
    if (available.QuadPart < needed)
        throw StartupFailure("临时文件夹所在的磁盘空间不足，无法解压安装文件：\r\n" + UnpackDir + "\r\n需要 " +
                             Megabytes(needed) + "，可用 " + Megabytes(available.QuadPart) +
                             "。\r\n请清理该磁盘后重新运行安装程序。");
}

// Writes a carried resource unchanged into the unpack folder, streamed (the package is far too
// large to be held in memory). A scanner that opened the file of a failed attempt may hold it.
void WriteCarriedFile(win::HMODULE resources, const CarriedFile& file, const win::LockedFileLog& log) {
    win::HRSRC resource = win::FindResourceA(resources, file.name, file.type);
    if (resource == nullptr) throw StartupFailure(kDamagedLauncher);
    const std::string target = UnpackDir + "\\" + file.fileName;
    if (!win::RetryCallWhileLocked(
            "write " + target, [&] { return win::CopyResourceToFile(resources, resource, target.c_str()); }, log))
        throw StartupFailure("无法将安装文件写入临时文件夹（错误 " + std::to_string(win::GetLastError()) + "）：\r\n" +
                             target + "\r\n请检查该磁盘的空间和权限后重新运行安装程序。");
}

// Handles that hold what was checked until the installer has been created from it.
class HeldFiles {
public:
    HeldFiles() = default;
    ~HeldFiles() {
        for (win::HANDLE handle : handles_) win::CloseHandle(handle);
    }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    void Add(win::HANDLE handle) { handles_.push_back(handle); }

private:
    std::vector<win::HANDLE> handles_;
};

// The unpack folder, held open without delete sharing: while the handle is open the folder
// cannot be renamed, which a user's program could otherwise do through its right to delete
// what lies in the temporary folder, putting a folder of its own under the name. (Wine
// enforces share modes as Windows does.)
void HoldUnpackFolder(HeldFiles& held) {
    win::HANDLE folder = win::CreateFileA(UnpackDir.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                                          nullptr, win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == win::INVALID_HANDLE_VALUE)
        throw StartupFailure("无法打开临时文件夹中的解压文件夹（错误 " + std::to_string(win::GetLastError()) + "）：\r\n" +
                             UnpackDir + "\r\n请重新运行安装程序。");
    held.Add(folder);
}

// What was written is what the launcher carries, byte for byte, right before the installer
// starts: nothing may have been changed or swapped in between. The file is compared through a
// handle that shares reading only, and that stays open (in `held`) until the installer's
// process has been created: nobody can write, replace, rename or delete the file in that time,
// so the program started is the program compared. The system's own start opens the file for
// reading and executing and shares reading, which the held handle allows. A scanner that has
// just opened the new file may not share it for writing yet (ERROR_SHARING_VIOLATION): the open
// is retried while the file is held.
void CheckCarriedFile(win::HMODULE resources, const CarriedFile& file, HeldFiles& held, const win::LockedFileLog& log) {
    const std::string target = UnpackDir + "\\" + file.fileName;
    win::HRSRC resource = win::FindResourceA(resources, file.name, file.type);
    win::HANDLE opened = win::INVALID_HANDLE_VALUE;
    win::RetryCallWhileLocked(
        "read " + target,
        [&] {
            opened = win::CreateFileA(target.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0,
                                      nullptr);
            return opened != win::INVALID_HANDLE_VALUE ? win::TRUE : win::FALSE;
        },
        log);
    if (opened != win::INVALID_HANDLE_VALUE) held.Add(opened);
    if (resource == nullptr || opened == win::INVALID_HANDLE_VALUE || !win::ResourceMatchesFile(resources, resource, opened))
        throw StartupFailure("解压的安装文件与安装程序携带的不一致：\r\n" + target +
                             "\r\n请重新运行安装程序；若问题仍然存在，请重新下载安装程序。");
}

// The installer's full path in quotation marks, followed by the arguments handed on. A Windows
// name never holds a quotation mark; a temporary folder that does would make another command
// line of it. Returns the started process. A program file that a scanner holds open without
// sharing it for reading cannot be started yet: CreateProcessA fails with
// ERROR_SHARING_VIOLATION.
win::HANDLE StartInstaller(const std::string& installerPath, const InstallerStart* start,
                           const win::LockedFileLog& log) {
    if (installerPath.find('"') != std::string::npos) throw std::runtime_error("unusable installer path");
    std::string commandLine = "\"" + installerPath + "\"";
    if (start != nullptr)
        for (const std::string& argument : start->arguments) commandLine += " " + QuoteArgument(argument);
    win::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_SHOW;
    win::PROCESS_INFORMATION process{};
    if (!win::RetryCallWhileLocked(
            "start " + installerPath,
            [&] {
                return win::CreateProcessA(installerPath.c_str(), commandLine.data(), nullptr, nullptr, win::FALSE, 0,
                                           nullptr, nullptr, &startup, &process);
            },
            log))
        throw StartupFailure("无法启动安装程序（错误 " + std::to_string(win::GetLastError()) + "）：\r\n" + installerPath);
    win::CloseHandle(process.hThread);
    return process.hProcess;
}

std::string UpperSwitchName(const std::string& argument) {
    std::string name = argument.substr(0, argument.find('='));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// The end of a failed start-up: the launcher takes what it wrote with it.
bool Failed(const std::string& reason, WaitView& view, InstallerStart* start) {
    if (start != nullptr) start->failure = reason;
    win::SetEnvironmentVariableA(common::kExitRecordVariable, nullptr);
    if (!UnpackDir.empty()) common::DeleteFolderTree(UnpackDir, true);
    view.Close();
    return false;
}

}  // namespace

bool HasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    for (const std::string& argument : arguments)
        if (UpperSwitchName(argument) == name) return true;
    return false;
}

bool WaitsForInstaller(const std::vector<std::string>& arguments) {
    for (const char* name : {"/SILENT", "/VERYSILENT", "/WHATIF", "/?", "/HELP", "/COLLECT"})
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

int LauncherExitCode(win::DWORD installerExitCode, bool recorded, bool waited) {
    constexpr win::DWORD kLastInstallerCode = 6;  // "another installation is running"
    constexpr win::DWORD kEndedFromOutside = 1;   // what Windows' taskkill /f and task manager give
    const bool crashed = installerExitCode > kLastInstallerCode || (installerExitCode == kEndedFromOutside && !recorded);
    if (!waited) return crashed ? kInstallerEndedAbnormally : 0;
    // Success is never taken from a code alone: Wine's taskkill /f, and any tool that calls
    // TerminateProcess with 0, end a process with 0.
    if (crashed || (installerExitCode == 0 && !recorded)) return kInstallerEndedAbnormally;
    return static_cast<int>(installerExitCode);
}

int ServerModeOf(const std::string& isServer) {
    if (isServer == "1") return 1;
    if (isServer == "2") return 2;
    return 0;
}

bool RunLaunchSequence(const std::string& ownPath, win::HMODULE resources, WaitView& view, InstallerStart* start,
                       const std::function<void()>& beforeStart, const std::function<void()>& whileHeld) {
    UnpackDir.clear();
    try {
        common::ReadVersionInfo(ownPath, VersionStrings, settings::kLauncherCopyright);
        const std::string tempDir = GetTempDir();
        try {
            UnpackDir = CreateUnpackDir(tempDir);
        } catch (const std::exception&) {
            throw StartupFailure("无法在临时文件夹中创建解压文件夹：\r\n" + tempDir +
                                 "\r\n请检查该文件夹的权限和磁盘空间后重新运行安装程序。");
        }
        // The settings file goes into the private folder: the launcher's own folder may be a
        // share or a read-only medium, and one that others can write must not be read from.
        InstIniPath = common::InstIniPathFor(UnpackDir + "\\" + kInstaller.fileName);
        int serverMode = 0;
        common::ReadBuildSettings(InstIniPath, VersionStrings.Comments, [&](const win::TIniFile& ini) {
            serverMode = ServerModeOf(ini.ReadString("WWW", "IsServer", ""));
        });
        view.ShowBusyCursor();
        std::vector<CarriedFile> files = {kPackage, kInstaller};
        if (serverMode == 1) files.insert(files.end(), std::begin(kServerFiles), std::end(kServerFiles));
        CheckSpaceFor(resources, files);
        const win::LockedFileLog log = [start](const std::string& line) {
            if (start != nullptr) start->logLines.push_back(LogLine(line));
        };
        for (const CarriedFile& file : files) WriteCarriedFile(resources, file, log);
        if (beforeStart) beforeStart();
        // The installer takes the name from its environment (inherited) and writes its exit
        // code there on its way out; the private folder keeps others from writing it.
        const std::string exitRecord = UnpackDir + "\\exit.code";
        win::HANDLE installer = nullptr;
        {
            HeldFiles held;
            HoldUnpackFolder(held);
            for (const CarriedFile& file : files) CheckCarriedFile(resources, file, held, log);
            if (whileHeld) whileHeld();
            win::SetEnvironmentVariableA(common::kExitRecordVariable, exitRecord.c_str());
            installer = StartInstaller(UnpackDir + "\\" + kInstaller.fileName, start, log);
            win::SetEnvironmentVariableA(common::kExitRecordVariable, nullptr);
        }
        view.Close();
        view.ShowDefaultCursor();
        // The launcher stays until the installer has ended, so that the folder it runs from
        // goes with it.
        win::WaitForSingleObject(installer, win::INFINITE);
        win::DWORD exitCode = 0;
        const bool ended = win::GetExitCodeProcess(installer, &exitCode);
        win::CloseHandle(installer);
        const std::optional<win::DWORD> recordedCode = common::ReadRecordedExit(exitRecord);
        common::DeleteFolderTree(UnpackDir, true);
        if (start != nullptr) {
            start->exitCode = exitCode;
            start->recorded = recordedCode == exitCode;
        }
        return ended;
    } catch (const StartupFailure& failure) {
        return Failed(failure.what(), view, start);
    } catch (const std::exception& error) {
        return Failed(std::string("安装程序无法启动：") + error.what(), view, start);
    } catch (...) {
        return Failed("安装程序无法启动。", view, start);
    }
}

}  // namespace launcher
