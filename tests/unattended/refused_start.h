// The installer as built, started without a display on a machine root where it must refuse to
// start: what it says (exit status, standard error, its /LOG= file), and that nothing changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace testing_support {

struct RefusedStart {
    int status = -1;   // the exit status, -1 when the program did not end by itself
    std::string err;   // standard error (UTF-8)
    std::string log;   // C:\Logs\setup.log
};

// A machine for the start: drive D:, the installer at C:\Setup\Brennic.exe, a C:\Logs folder.
inline void PrepareRefusedStart(TempMachine& machine) {
    machine.AddFixedDrive('D');
    win::ForceDirectories("C:\\Setup");
    win::ForceDirectories("C:\\Logs");
    std::filesystem::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
}

// Starts C:\Setup\Brennic.exe with `switches` and /LOG=C:\Logs\setup.log.
inline RefusedStart StartRefusedInstaller(const TempMachine& machine, std::vector<std::string> switches) {
    std::string command = "env KANVIO_MACHINE_ROOT='" + machine.root() + "' DISPLAY= '" +
                          machine.Host("C:\\Setup\\Brennic.exe") + "'";
    switches.push_back("/LOG=C:\\Logs\\setup.log");
    for (const std::string& a : switches) command += " '" + a + "'";
    const std::string err = machine.root() + "/err.txt";
    const int status = std::system((command + " 2>'" + err + "'").c_str());
    RefusedStart start;
    if (WIFEXITED(status)) start.status = WEXITSTATUS(status);
    start.err = ReadHostText(err);
    start.log = ReadHostText(machine.Host("C:\\Logs\\setup.log"));
    return start;
}

// The log's closing lines, and nothing of the installation on the machine.
inline void ExpectNothingChanged(const RefusedStart& start) {
    EXPECT_NE(start.log.find("Nothing was changed."), std::string::npos) << start.log;
    EXPECT_NE(start.log.find("Exit code: 1"), std::string::npos) << start.log;
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
    EXPECT_FALSE(win::FileExists("C:\\Setup\\inst.ini"));
    win::HKEY key = nullptr;
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件", 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS);
    if (key != nullptr) win::RegCloseKey(key);
}

}  // namespace testing_support
