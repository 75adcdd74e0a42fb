// Batch files: the lines the system writes run as programs and built-in commands, and nothing
// written into a line can start a command of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "platform/handles.h"
#include "platform/process.h"
#include "support/machine_programs.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = machine.root() + "/calls.txt";
        // Appends its arguments (one line, separated by "|") to the call log.
        std::string body = "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; echo; } >> '" + log + "'\n";
        WriteScript(machine, "C:\\bin\\record.exe", body);
        WriteScript(machine, "C:\\\xCA\xFD\xBE\xDD\\record.exe", body);  // a GBK folder name
        WriteScript(machine, "C:\\bin\\sleeper.exe", "exec sleep 30\n");
    }
    void TearDown() override { EndMachineProcesses(); }

    // Writes a batch file (lines joined with CR LF) and runs it as the installer does.
    win::DWORD RunBatch(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        machine.WriteFile("C:\\run\\job.bat", text);
        win::STARTUPINFOA si{};
        si.cb = sizeof si;
        win::PROCESS_INFORMATION pi{};
        std::string commandLine = "\"C:\\run\\job.bat\"";
        EXPECT_TRUE(win::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr,
                                        &si, &pi));
        EXPECT_EQ(win::WaitForSingleObject(pi.hProcess, 20000), win::WAIT_OBJECT_0);
        win::DWORD code = 0;
        win::GetExitCodeProcess(pi.hProcess, &code);
        win::CloseHandle(pi.hThread);
        win::CloseHandle(pi.hProcess);
        return code;
    }

    TempMachine machine;
    std::string log;
};

TEST_F(BatchTest, RunsProgramLinesInOrderAndSkipsWhatIsNotACommand) {
    win::DWORD code = RunBatch({
        "@echo off",
        "rem nothing to run here",
        "",
        ":label",
        "  \"C:\\bin\\record.exe\" --install Kanvio  --defaults-file=\"C:\\My Dir\\my.ini\"",
        "C:\\bin\\record first %~dp0",
        "\"C:\\\xCA\xFD\xBE\xDD\\record.exe\" gbk",
    });
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadHostText(log),
              "--install|Kanvio|--defaults-file=C:\\My Dir\\my.ini|\n"
              "first|C:\\run\\|\n"
              "gbk|\n");
}

TEST_F(BatchTest, NothingInALineStartsACommandOfItsOwn) {
    std::string marker = machine.root() + "/injected";
    RunBatch({
        "@echo off",
        "\"C:\\bin\\record.exe\" --install Kanvio & touch " + marker + " && rm -rf " + machine.root() + "/drive_c",
        "C:\\bin\\record.exe x | touch " + marker + " > " + marker + " ^& " + marker,
        "net start \"Kanvio & touch " + marker + "\"",
        "net start Kanvio$(touch " + marker + ")",
        "`touch " + marker + "`",
    });
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(machine.root() + "/drive_c/bin/record.exe"));
    std::string calls = ReadHostText(log);
    // The operators were plain arguments of the one program each line names.
    EXPECT_NE(calls.find("--install|Kanvio|&|touch|" + marker + "|&&|rm|-rf|"), std::string::npos) << calls;
    EXPECT_NE(calls.find("x|||touch|"), std::string::npos) << calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 2);
}

TEST_F(BatchTest, TaskkillEndsTheMachinesProcessesOfThatNameOnly) {
    TempDir outside;
    std::string outsideExe = outside.path() + "/sleeper.exe";
    std::ofstream(outsideExe) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(outsideExe, fs::perms::owner_all);

    win::STARTUPINFOA si{};
    si.cb = sizeof si;
    win::PROCESS_INFORMATION inside{}, host{};
    std::string a = "C:\\bin\\sleeper.exe", b = "Z:" + outsideExe;
    ASSERT_TRUE(win::CreateProcessA(nullptr, a.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &inside));
    ASSERT_TRUE(win::CreateProcessA(nullptr, b.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &host));

    EXPECT_EQ(RunBatch({"@echo off", "taskkill /f /im SLEEPER.EXE"}), 0u);
    EXPECT_EQ(win::WaitForSingleObject(inside.hProcess, 5000), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(host.hProcess, 100), win::WAIT_TIMEOUT);
    EXPECT_EQ(RunBatch({"@echo off", "taskkill /f /im sleeper.exe"}), 128u);  // none left in the machine

    // The shell's way of starting it: detached, not waited for.
    win::CloseHandle(inside.hThread);
    win::CloseHandle(inside.hProcess);
    ASSERT_TRUE(win::CreateProcessA(nullptr, a.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &inside));
    EXPECT_GT(reinterpret_cast<std::intptr_t>(
                  win::ShellExecuteA(nullptr, nullptr, "taskkill", "/f /im sleeper.exe", nullptr, win::SW_HIDE)),
              32);
    EXPECT_EQ(win::WaitForSingleObject(inside.hProcess, 5000), win::WAIT_OBJECT_0);

    ::kill(static_cast<pid_t>(host.dwProcessId), SIGKILL);
    win::WaitForSingleObject(host.hProcess, 5000);
    for (auto* pi : {&inside, &host}) {
        win::CloseHandle(pi->hThread);
        win::CloseHandle(pi->hProcess);
    }
}

}  // namespace
