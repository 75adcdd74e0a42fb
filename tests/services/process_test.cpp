// Processes of the machine: command lines by the Windows rules, waiting, exit codes, the
// snapshot that sees only the machine's own processes, termination, detached starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/handles.h"
#include "platform/process.h"
#include "support/machine_programs.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Starts small shell scripts, stored as .exe files in a temporary machine, through the win::
// process calls and checks exit codes, errors and process lists. SetUp plants a script that writes
// its arguments to argsFile, under two paths, and one that sleeps for 30 seconds. Run takes a
// process from start to closed handles, while Start hands back a live one whose two handles the
// test must close. Process ids double as host pids, so the tests also look at /proc and send
// signals directly.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        argsFile = machine.root() + "/args.txt";
        // Records each argument on a line of its own, and ends with exit code 7.
        WriteScript(machine, "C:\\bin\\record.exe",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + "'\nexit 7\n");
        WriteScript(machine, "C:\\Program Files\\rec ord.exe",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + "'\nexit 7\n");
        // exec replaces the shell with sleep, so the started pid is the sleeper itself and killing
        // it leaves no orphan behind.
        WriteScript(machine, "C:\\bin\\sleeper.exe", "exec sleep 30\n");
    }
    // Runs after a failed ASSERT too, and before the machine member is destroyed, so sleepers do
    // not outlive the test's folder.
    void TearDown() override { EndMachineProcesses(); }

    // Runs a command line to its end; returns the exit code, or -1 when it did not start.
    long Run(const std::string& commandLine) {
        win::STARTUPINFOA si{};
        si.cb = sizeof si;
        win::PROCESS_INFORMATION pi{};
        // CreateProcessA takes a writable buffer, hence the copy of the const argument.
        std::string line = commandLine;
        // On failure nothing is called on the win:: side before returning, so the caller can still
        // read GetLastError.
        if (!win::CreateProcessA(nullptr, line.data(), nullptr, nullptr, win::FALSE, win::CREATE_NO_WINDOW, nullptr,
                                 nullptr, &si, &pi))
            return -1;
        EXPECT_EQ(win::WaitForSingleObject(pi.hProcess, 10000), win::WAIT_OBJECT_0);
        win::DWORD code = 0;
        win::GetExitCodeProcess(pi.hProcess, &code);
        win::CloseHandle(pi.hThread);
        win::CloseHandle(pi.hProcess);
        return code;
    }

    // A failed start is recorded but does not stop the test; the returned handles are then null.
    win::PROCESS_INFORMATION Start(const std::string& commandLine) {
        win::STARTUPINFOA si{};
        si.cb = sizeof si;
        win::PROCESS_INFORMATION pi{};
        std::string line = commandLine;
        EXPECT_TRUE(win::CreateProcessA(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &si, &pi));
        return pi;
    }

    std::vector<std::pair<win::DWORD, std::string>> Snapshot() {
        std::vector<std::pair<win::DWORD, std::string>> list;
        win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
        win::PROCESSENTRY32 entry{};
        // Process32First requires the structure size to be filled in beforehand.
        entry.dwSize = sizeof entry;
        for (bool ok = win::Process32First(snapshot, &entry); ok; ok = win::Process32Next(snapshot, &entry))
            list.emplace_back(entry.th32ProcessID, entry.szExeFile);
        // Tells a walk that reached its end from one that broke off; it has to be read before
        // CloseHandle can change the last error.
        EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
        win::CloseHandle(snapshot);
        return list;
    }

    TempMachine machine;
    std::string argsFile;
};

TEST_F(ProcessTest, CommandLinesReachTheProgramSplitByTheWindowsRules) {
    struct Case {
        const char* commandLine;
        const char* arguments;  // one per line
    } cases[] = {
        {R"("C:\bin\record.exe" a "b c" d\"e)", "a\nb c\nd\"e\n"},
        {R"(C:\bin\record a\\\"b "c\\" d)", "a\\\"b\nc\\\nd\n"},  // no extension: .exe is added
        {R"(c:\BIN\Record "a""b" "")", "a\"b\n\n"},                // letter case; "" inside quotes
        {R"("C:\Program Files\rec ord.exe" x)", "x\n"},
        {R"(C:\Program Files\rec ord.exe x  y)", "x\ny\n"},  // unquoted: the blanks are searched
        {"C:\\bin\\record.exe \xCA\xFD\xBE\xDD", "\xCA\xFD\xBE\xDD\n"},  // GBK arguments arrive as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Without this, a program that recorded nothing could pass on the previous case's file.
        fs::remove(argsFile);
        EXPECT_EQ(Run(c.commandLine), 7);
        EXPECT_EQ(ReadHostText(argsFile), c.arguments);
    }
}

TEST_F(ProcessTest, ProgramsThatCannotRunFailWithTheWindowsError) {
    machine.WriteFile("C:\\bin\\text.exe", "just text\n");
    // C:\bin exists and C:\nowhere does not, which separates the missing file from the missing
    // path; text.exe is found, so its failure comes after the lookup.
    struct Case {
        const char* commandLine;
        win::DWORD error;
    } cases[] = {
        {"\"C:\\bin\\missing.exe\" x", win::ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\record.exe", win::ERROR_PATH_NOT_FOUND},
        {"C:\\bin\\text.exe", win::ERROR_BAD_EXE_FORMAT},
        {"nosuchprogram", win::ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(Run(c.commandLine), -1);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
}

TEST_F(ProcessTest, WaitTimesOutOnARunningProcessAndTerminationSetsTheExitCode) {
    win::PROCESS_INFORMATION pi = Start("C:\\bin\\sleeper.exe");
    EXPECT_EQ(win::WaitForSingleObject(pi.hProcess, 50), win::WAIT_TIMEOUT);
    win::DWORD code = 0;
    ASSERT_TRUE(win::GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    EXPECT_TRUE(win::TerminateProcess(pi.hProcess, 42));
    // Termination need not be complete when the call returns; waiting first keeps the exit code
    // from still reading STILL_ACTIVE.
    EXPECT_EQ(win::WaitForSingleObject(pi.hProcess, win::INFINITE), win::WAIT_OBJECT_0);
    ASSERT_TRUE(win::GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(win::TerminateProcess(pi.hProcess, 1));  // already ended
    win::CloseHandle(pi.hThread);
    win::CloseHandle(pi.hProcess);
}

TEST_F(ProcessTest, SnapshotAndTerminationSeeOnlyTheMachinesProcesses) {
    // The same program name outside the machine (on Z:, the host) must stay untouched.
    TempDir outside;
    std::string outsideExe = outside.path() + "/sleeper.exe";
    {
        // The temporary stream closes at the end of this statement, so the script is fully written
        // and no longer open for writing when it is started.
        std::ofstream(outsideExe) << "#!/bin/sh\nexec sleep 30\n";
        fs::permissions(outsideExe, fs::perms::owner_all);
    }
    win::PROCESS_INFORMATION inside = Start("C:\\bin\\sleeper.exe");
    win::PROCESS_INFORMATION host = Start("Z:" + outsideExe);

    auto list = Snapshot();
    bool sawInside = false;
    for (const auto& [pid, name] : list) {
        EXPECT_NE(pid, host.dwProcessId);
        EXPECT_NE(pid, static_cast<win::DWORD>(::getpid()));
        if (pid == inside.dwProcessId) {
            sawInside = true;
            // The name is that of the started file, even though the script has turned into sleep
            // by exec.
            EXPECT_EQ(name, "sleeper.exe");
        }
    }
    EXPECT_TRUE(sawInside);

    EXPECT_EQ(win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, host.dwProcessId), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    // The parent of the test process is a live process too, but one not started through these
    // calls.
    EXPECT_EQ(win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, static_cast<win::DWORD>(::getppid())), nullptr);
    // This handle is separate from inside.hProcess, which stays valid for the wait after this one
    // is closed.
    win::HANDLE opened = win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, inside.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(win::TerminateProcess(opened, 0));
    win::CloseHandle(opened);
    EXPECT_EQ(win::WaitForSingleObject(inside.hProcess, 5000), win::WAIT_OBJECT_0);
    // A zero timeout only polls: the host's sleeper must still be running.
    EXPECT_EQ(win::WaitForSingleObject(host.hProcess, 0), win::WAIT_TIMEOUT);

    ::kill(static_cast<pid_t>(host.dwProcessId), SIGKILL);
    win::WaitForSingleObject(host.hProcess, 5000);
    for (auto* pi : {&inside, &host}) {
        win::CloseHandle(pi->hThread);
        win::CloseHandle(pi->hProcess);
    }
}

TEST_F(ProcessTest, DetachedStartsOutliveTheirStarterAndNoChildStaysAZombie) {
    std::string marker = machine.root() + "/started.txt";
    WriteScript(machine, "C:\\bin\\late.exe", "echo $PPID > '" + marker + "'\nexec sleep 30\n");
    EXPECT_GT(win::WinExec("\"C:\\bin\\late.exe\"", win::SW_SHOW), 31u);
    // WinExec may return before the script has run; the marker shows it is running, and its sleep
    // keeps it there for the snapshot.
    ASSERT_TRUE(WaitForHostFile(marker));
    bool found = false;
    for (const auto& [pid, name] : Snapshot()) {
        if (name != "late.exe") continue;
        found = true;
        // Not a child of ours: nothing here has to collect it.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The program name sits in parentheses and may itself hold blanks or parentheses, so
        // parsing starts after the last one. From "812 (late.exe) S 1 ..." the +2 skips ") " and
        // leaves "S 1 ...", giving state S and parent 1.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        char state;
        int parent = 0;
        fields >> state >> parent;
        EXPECT_NE(parent, ::getpid());
    }
    EXPECT_TRUE(found);

    EXPECT_GT(reinterpret_cast<std::intptr_t>(win::ShellExecuteA(nullptr, nullptr, "C:\\bin\\record.exe", "p q", nullptr, win::SW_HIDE)), 32);
    // The fixture is new for each test, so the arguments file can come from this detached start
    // alone.
    ASSERT_TRUE(WaitForHostFile(argsFile));

    // A child whose handle is closed before it ends is still collected when it ends.
    win::PROCESS_INFORMATION pi = Start("C:\\bin\\record.exe");
    // Kept because the process is looked up after both handles are gone.
    pid_t pid = static_cast<pid_t>(pi.dwProcessId);
    win::CloseHandle(pi.hThread);
    win::CloseHandle(pi.hProcess);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // A zombie keeps its /proc entry until it is collected, so a vanished entry proves more
        // than an ended process. The loop allows about 5 seconds, 500 rounds of 10 ms.
        gone = !fs::exists("/proc/" + std::to_string(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

}  // namespace
