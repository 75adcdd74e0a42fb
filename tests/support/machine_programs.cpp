#include "support/machine_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/handles.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string InstallBuiltProgram(const TempMachine& machine, const std::string& buildRelative,
                                const std::string& windowsPath) {
    std::string from = BuildDir() + "/" + buildRelative;
    std::string to = machine.Host(windowsPath);
    if (to.empty()) throw std::runtime_error("no host path for " + windowsPath);
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return windowsPath;
}

void WriteScript(const TempMachine& machine, const std::string& windowsPath, const std::string& body) {
    machine.WriteFile(windowsPath, "#!/bin/sh\n" + body);
    ::chmod(machine.Host(windowsPath).c_str(), 0755);
}

void EndMachineProcesses() {
    for (int round = 0; round < 100; ++round) {
        win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
        win::PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        bool any = false;
        for (bool ok = win::Process32First(snapshot, &entry); ok; ok = win::Process32Next(snapshot, &entry)) {
            if (entry.th32ProcessID == static_cast<win::DWORD>(::getpid())) continue;
            any = true;
            win::HANDLE process = win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, entry.th32ProcessID);
            if (process != nullptr) {
                win::TerminateProcess(process, 1);
                win::WaitForSingleObject(process, 5000);
                win::CloseHandle(process);
            }
        }
        win::CloseHandle(snapshot);
        if (!any) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testing_support
