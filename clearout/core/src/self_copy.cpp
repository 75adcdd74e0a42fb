#include "clearout/self_copy.h"

#include "common/exit_record.h"
#include "common/folder_tree.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/security.h"

namespace clearout {

namespace {

// One argument of a Windows command line: quoted, with backslashes before a quote doubled.
std::string Quoted(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string NewTemporaryFolder() {
    char temp[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) return "";
    std::string base(temp, n);
    if (base.back() != '\\') base += '\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder =
            base + "Clearout-" + std::to_string(win::GetTickCount64() % 1000000000ULL) + "-" + std::to_string(attempt) + "\\";
        // The copy runs elevated: its folder is one that only SYSTEM and the Administrators can
        // write, so that a program of the same user that runs without elevation cannot put
        // another Clearout.exe (or a DLL beside it) there between the copy and its start. A
        // folder that someone made beforehand under the name is never used.
        if (win::CreatePrivateDirectoryA(folder.substr(0, folder.size() - 1).c_str())) return folder;
    }
    return "";
}

}  // namespace

int RunFromCopy(const std::string& ownExe, const std::vector<std::string>& arguments, std::string* reason) {
    const std::string folder = NewTemporaryFolder();
    if (folder.empty()) {
        *reason = "无法在临时文件夹中建立卸载程序的副本，没有删除任何内容。";
        return 1;
    }
    const std::string copy = folder + "Clearout.exe";
    if (!win::CopyFileA(ownExe.c_str(), copy.c_str(), win::TRUE)) {
        *reason = "无法复制卸载程序到 " + copy + "，没有删除任何内容。";
        common::DeleteFolderTree(folder, true);
        return 1;
    }
    std::string commandLine = Quoted(copy);
    for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
    commandLine += " " + Quoted("/FROMCOPY=" + win::paths::ParentOf(ownExe) + "\\");
    // The copy writes its code into this record: the exit code of a process is a full DWORD on
    // Windows, but only 8 bits of it reach a parent on the stand-in's host.
    const std::string record = folder + "exit.txt";
    win::SetEnvironmentVariableA(common::kExitRecordVariable, record.c_str());
    // CreateProcess refuses a program whose manifest asks for more rights than the caller has
    // (error 740): the copy carries the administrator manifest, and the started program, elevated
    // by the same manifest, passes its token on. Wine runs everything as administrator.
    win::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    win::PROCESS_INFORMATION process{};
    const bool started = win::CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr,
                                             folder.substr(0, folder.size() - 1).c_str(), &startup, &process);
    win::SetEnvironmentVariableA(common::kExitRecordVariable, nullptr);
    if (!started) {
        *reason = "无法启动卸载程序的副本 " + copy + "，没有删除任何内容。";
        common::DeleteFolderTree(folder, true);
        return 1;
    }
    win::WaitForSingleObject(process.hProcess, win::INFINITE);
    win::DWORD code = 1;
    win::GetExitCodeProcess(process.hProcess, &code);
    win::CloseHandle(process.hThread);
    win::CloseHandle(process.hProcess);
    if (const auto recorded = common::ReadRecordedExit(record)) code = *recorded;
    common::DeleteFolderTree(folder, true);
    return static_cast<int>(code);
}

}  // namespace clearout
