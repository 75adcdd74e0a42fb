// Batch files: the lines the system writes run as programs and built-in commands, and nothing
// written into a line can start a command of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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

    // Writes a batch file (lines joined with CR LF).
    void WriteBatch(const std::string& windowsPath, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        machine.WriteFile(windowsPath, text);
    }

    // Writes C:\run\job.bat and runs it as the installer does.
    win::DWORD RunBatch(const std::vector<std::string>& lines) {
        WriteBatch("C:\\run\\job.bat", lines);
        return RunJob();
    }

    // Runs C:\run\job.bat with what it prints going to a host file (*printed gets it), and
    // optionally with a small stack limit for the interpreter's process.
    win::DWORD RunJobCaptured(std::string* printed, rlim_t stackLimit = 0) {
        const std::string outFile = machine.root() + "/printed.txt";
        std::fflush(stdout);
        int saved = ::dup(1);
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::close(out);
        rlimit stack{};
        ::getrlimit(RLIMIT_STACK, &stack);
        if (stackLimit != 0) {
            rlimit small = stack;
            small.rlim_cur = stackLimit;
            ::setrlimit(RLIMIT_STACK, &small);
        }
        win::DWORD code = RunJob();
        ::setrlimit(RLIMIT_STACK, &stack);
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        *printed = ReadHostText(outFile);
        return code;
    }

    win::DWORD RunJob() {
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
    // By its full path in the system folder, as the installer starts it.
    win::CloseHandle(inside.hThread);
    win::CloseHandle(inside.hProcess);
    ASSERT_TRUE(win::CreateProcessA(nullptr, a.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &inside));
    EXPECT_GT(reinterpret_cast<std::intptr_t>(win::ShellExecuteA(nullptr, nullptr, "C:\\Windows\\System32\\taskkill.exe",
                                                                 "/f /im sleeper.exe", nullptr, win::SW_HIDE)),
              32);
    EXPECT_EQ(win::WaitForSingleObject(inside.hProcess, 5000), win::WAIT_OBJECT_0);

    ::kill(static_cast<pid_t>(host.dwProcessId), SIGKILL);
    win::WaitForSingleObject(host.hProcess, 5000);
    for (auto* pi : {&inside, &host}) {
        win::CloseHandle(pi->hThread);
        win::CloseHandle(pi->hProcess);
    }
}

// As in cmd.exe: a batch file started without "call" (itself included) takes over and the
// starter never goes on; "call" comes back; "exit /b" leaves one file, "exit" the whole run.
TEST_F(BatchTest, BatchFilesHandOverOrCallAsCmdDoes) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        Lines job;
        Lines other;  // C:\run\other.bat
        std::string log;
        win::DWORD code;
    } cases[] = {
        {"starts itself", {"@echo off", "C:\\bin\\record.exe run %1", "%1 \"%0\" rem", "C:\\bin\\record.exe after %1"},
         {}, "run|\nrun|rem|\nafter|rem|\n", 0},
        {"starts another", {"@echo off", "\"%~dp0other.bat\" x", "C:\\bin\\record.exe after"},
         {"@echo off", "C:\\bin\\record.exe other %1"}, "other|x|\n", 0},
        {"calls another", {"@echo off", "call \"%~dp0other.bat\" x", "C:\\bin\\record.exe after"},
         {"@echo off", "C:\\bin\\record.exe other %1"}, "other|x|\nafter|\n", 0},
        {"calls a program", {"@echo off", "CALL C:\\bin\\record.exe p", "C:\\bin\\record.exe after"}, {},
         "p|\nafter|\n", 0},
        {"called file leaves with exit /b", {"@echo off", "call %~dp0other.bat", "exit /b"},
         {"@echo off", "exit /b 3", "C:\\bin\\record.exe never"}, "", 3},
        {"called file ends the run with exit", {"@echo off", "call %~dp0other.bat", "C:\\bin\\record.exe after"},
         {"@echo off", "exit 4", "C:\\bin\\record.exe never"}, "", 4},
        {"handed over inside a call comes back to the caller",
         {"@echo off", "call %~dp0other.bat", "C:\\bin\\record.exe after"},
         {"@echo off", "%1 %~dp0other.bat rem", "C:\\bin\\record.exe other %1"}, "other|rem|\nafter|\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        WriteBatch("C:\\run\\job.bat", c.job);
        WriteBatch("C:\\run\\other.bat", c.other);
        EXPECT_EQ(RunJob(), c.code);
        EXPECT_EQ(ReadHostText(log), c.log);
    }
}

// A long chain of hand-overs runs in the stack of one batch file: here 3000 files, each
// starting the next, in a process whose stack may not grow past 1 MiB.
TEST_F(BatchTest, HandOversDoNotGrowTheStack) {
    const int files = 3000;
    WriteBatch("C:\\run\\job.bat", {"@echo off", "\"%~dp0chain\\1.bat\" 1"});
    for (int i = 1; i < files; ++i)
        WriteBatch("C:\\run\\chain\\" + std::to_string(i) + ".bat",
                   {"@echo off", "\"%~dp0" + std::to_string(i + 1) + ".bat\" %1"});
    WriteBatch("C:\\run\\chain\\" + std::to_string(files) + ".bat", {"@echo off", "C:\\bin\\record.exe end %1"});
    std::string printed;
    EXPECT_EQ(RunJobCaptured(&printed, 1 << 20), 0u);
    EXPECT_EQ(ReadHostText(log), "end|1|\n");
}

// Calls nest to a limit; past it the whole run stops with cmd.exe's recursion message.
TEST_F(BatchTest, CallNestingHasALimit) {
    WriteBatch("C:\\run\\job.bat", {"@echo off", "call \"%0\"", "C:\\bin\\record.exe after"});
    std::string printed;
    EXPECT_EQ(RunJobCaptured(&printed), 1u);
    EXPECT_NE(printed.find("B A T C H   R E C U R S I O N  exceeds STACK limits"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Recursion Count=1000"), std::string::npos) << printed;
    EXPECT_NE(printed.find("B A T C H   PROCESSING IS   A B O R T E D"), std::string::npos) << printed;
    EXPECT_EQ(ReadHostText(log), "");  // no level went on after the abort
}

}  // namespace
