#include "support/machine_programs.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    // The file has to exist before its mode can be changed, and WriteFile also creates the parent
    // folders.
    machine.WriteFile(windowsPath, "#!/bin/sh\n" + body);
    ::chmod(machine.Host(windowsPath).c_str(), 0755);
}

namespace {

// Tries a real bind on the loopback address and gives the port back at once, so the answer holds
// only for that moment. A socket that cannot be created counts as a port in use.
bool PortFree(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

}  // namespace

int ClaimDbPortsBelowAFreeOne(const TempMachine& machine) {
    // ctest starts the cases one after another, so their process ids are neighbours; a step of
    // 37 ports between neighbours keeps a case that finds its port taken (and moves up) from
    // landing on the port of the case started next, whose server could take it under the
    // installer's scan a moment later.
    int port = 3306 + static_cast<int>((::getpid() * 37L) % 500);
    while (port < 4000 && !PortFree(port)) ++port;
    std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n\n";
    for (int p = 3306; p < port; ++p) {
        std::string n = std::to_string(p);
        hive += "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Claim" + n +
                "]\n\"Type\"=dword:00000010\n\"ImagePath\"=\"C:\\\\Claim" + n + "\\\\bin\\\\mysqld.exe\"\n\n";
        machine.WriteFile("C:\\Claim" + n + "\\my.ini", "[mysqld]\r\nport=" + n + "\r\n");
    }
    std::ofstream(machine.root() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc) << hive;
    return port;
}

void EndMachineProcesses() {
    // A process may start another after a snapshot was taken, so one pass is not enough. Only a
    // snapshot showing no other process ends the work early.
    for (int round = 0; round < 100; ++round) {
        win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
        win::PROCESSENTRY32 entry{};
        // Process32First fails unless the size is filled in beforehand.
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
