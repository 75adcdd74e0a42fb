// Ending the product's running programs: every process of each listed name, whatever the letter
// case, with the pause after each; processes of other names go on running.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "pipeline/old_programs.h"
#include "pipeline/previous_installation.h"
#include "platform/process.h"
#include "support/machine_programs.h"

using namespace installer;
using namespace testing_support;

namespace {

class OldProgramsTest : public InstallFixture {
protected:
    // Returns the process handle, which the caller must close. The script uses exec, so sleep
    // replaces the shell and the handle belongs to the process that is really running.
    win::HANDLE Start(const std::string& program) {
        WriteScript(machine, program, "exec sleep 30\n");
        // CreateProcessA takes a writable command line, hence the local string.
        std::string commandLine = "\"" + program + "\"";
        win::STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        win::PROCESS_INFORMATION info{};
        EXPECT_TRUE(win::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr,
                                        &startup, &info))
            << program;
        win::CloseHandle(info.hThread);
        return info.hProcess;
    }
};

TEST_F(OldProgramsTest, EveryProcessOfTheListedNamesIsEnded) {
    // Differs from the fixture's Kanvio, which shows that Kanvio.exe is ended whatever the
    // application name, and Clinic.exe because of it.
    context.FAppName = "Clinic";
    // KANVIO.EXE runs from another folder and is still ended, while Kanvio.exe.old.exe merely
    // begins with a listed name and survives.
    struct Running {
        const char* program;
        bool ended;
    } running[] = {
        {"D:\\Kanvio\\Kanvio.exe", true},        {"D:\\Elsewhere\\KANVIO.EXE", true},
        {"D:\\Kanvio\\Clinic.exe", true},        {"D:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe", true},
        {"D:\\Kanvio\\kvowechat.exe", true},     {"D:\\Kanvio\\Kanvio.exe.old.exe", false},
        {"D:\\Kanvio\\Notepad.exe", false},
    };
    std::vector<win::HANDLE> processes;
    for (const Running& r : running) processes.push_back(Start(r.program));

    PreviousInstallation(context, ui).StopOldPrograms();

    for (std::size_t i = 0; i < processes.size(); ++i) {
        // Ended processes get up to 5 seconds to go; for the others a wait of 0 just asks whether
        // they still run.
        win::DWORD wait = win::WaitForSingleObject(processes[i], running[i].ended ? 5000 : 0);
        EXPECT_EQ(wait, running[i].ended ? win::WAIT_OBJECT_0 : win::WAIT_TIMEOUT) << running[i].program;
        win::CloseHandle(processes[i]);
    }
    // Compares order and count as well. These are the times asked for, 1600 ms in all, of which
    // the fixture really sleeps about 140.
    EXPECT_EQ(pauses, (std::vector<win::DWORD>{1000, 100, 100, 100, 100, 100, 100}));
    EXPECT_TRUE(ui.Transcript().empty()) << "nothing is reported";
}

}  // namespace
