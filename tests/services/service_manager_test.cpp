// The service control manager: registrations as Windows keeps them, the life of a service
// program across processes, and what happens when its process dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/handles.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Drives the service manager API against a small service program installed afresh into a temporary
// machine for each test. The fixture opens the manager before the test body runs; Create registers
// the program, State and WaitForState follow its status, and Value reads the registry directly, so
// that what the API answers can be compared with what is stored. A started service runs in a
// process of its own, which is why the tests wait for RUNNING before they send controls or use its
// process id. The tests tell failures apart by the error code, read right after the failing call.
constexpr const char kProgram[] = "C:\\svc\\testservice.exe";

class ServiceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallBuiltProgram(machine, "tools/testservice/testservice", kProgram);
        // The path goes into the environment before any service starts, so that a program started
        // from here can inherit it. The controls test later reads the same file back.
        controlLog = machine.root() + "/controls.txt";
        ::setenv("TESTSERVICE_LOG", controlLog.c_str(), 1);
        manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
    }
    // Runs before the members are destroyed, so the processes are ended while the temporary
    // machine still exists. Removing the variable keeps this test's log path from reaching later
    // tests.
    void TearDown() override {
        win::CloseServiceHandle(manager);
        EndMachineProcesses();
        ::unsetenv("TESTSERVICE_LOG");
    }

    // The program path is quoted and the arguments follow outside the quotes: "--no-pause" gives
    // "C:\svc\testservice.exe" --no-pause, with the quotes stored as part of the image path.
    // Returns null when creation fails; otherwise the caller closes the handle.
    win::SC_HANDLE Create(const std::string& name, const std::string& arguments = "") {
        std::string path = std::string("\"") + kProgram + "\"" + (arguments.empty() ? "" : " " + arguments);
        return win::CreateServiceA(manager, name.c_str(), name.c_str(), win::SERVICE_ALL_ACCESS,
                                   win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_INTERACTIVE_PROCESS,
                                   win::SERVICE_AUTO_START, win::SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
    }

    // A failed query is recorded as a test failure but does not end the test, so polling callers
    // carry on.
    win::DWORD State(win::SC_HANDLE service) {
        win::SERVICE_STATUS status{};
        EXPECT_TRUE(win::QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }

    // The process id QueryServiceStatusEx reports.
    win::DWORD ProcessId(win::SC_HANDLE service) {
        win::SERVICE_STATUS_PROCESS status{};
        win::DWORD needed = 0;
        EXPECT_TRUE(win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO,
                                              reinterpret_cast<win::BYTE*>(&status), sizeof status, &needed));
        return status.dwProcessId;
    }

    // Counts sleeps and not clock time: the default of 10000 allows 1000 queries with 10 ms
    // between them, so the real limit is somewhat longer. The state is compared before each sleep,
    // so a service already in the wanted state costs no delay.
    bool WaitForState(win::SC_HANDLE service, win::DWORD state, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (State(service) == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Turns any registry value into text so that one EXPECT_EQ fits both kinds: a DWORD becomes
    // decimal digits, other types are read as a C string. A missing key and a missing value give
    // different markers, which lets a test prove that a whole registration is gone. With "<no
    // key>" the caller's type is left untouched.
    std::string Value(const std::string& name, const char* value, win::DWORD* type = nullptr) {
        win::HKEY key = nullptr;
        std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
            return "<no key>";
        char data[1024] = {};
        win::DWORD size = sizeof data, t = 0;
        std::string result = "<no value>";
        if (win::RegQueryValueExA(key, value, nullptr, &t, reinterpret_cast<win::BYTE*>(data), &size) == win::ERROR_SUCCESS)
            result = t == win::REG_DWORD ? std::to_string(*reinterpret_cast<win::DWORD*>(data)) : std::string(data);
        if (type) *type = t;
        win::RegCloseKey(key);
        return result;
    }

    TempMachine machine;
    std::string controlLog;
    win::SC_HANDLE manager = nullptr;
};

TEST_F(ServiceManagerTest, CreationWritesTheRegistrationAsWindowsKeepsIt) {
    win::SC_HANDLE service = Create("Kanvio", "--no-pause");
    ASSERT_NE(service, nullptr);
    win::DWORD type = 0;
    // 272 is 0x10 (own process) plus 0x100 (interactive), the two flags Create combines.
    EXPECT_EQ(Value("Kanvio", "Type"), "272");
    EXPECT_EQ(Value("Kanvio", "Start"), "2");
    EXPECT_EQ(Value("Kanvio", "ErrorControl"), "1");
    EXPECT_EQ(Value("Kanvio", "ImagePath", &type), "\"C:\\svc\\testservice.exe\" --no-pause");
    EXPECT_EQ(type, win::REG_EXPAND_SZ);
    EXPECT_EQ(Value("Kanvio", "DisplayName"), "Kanvio");
    // Create passes no account name, and the registration must then name the local system account.
    EXPECT_EQ(Value("Kanvio", "ObjectName"), "LocalSystem");
    EXPECT_EQ(State(service), win::SERVICE_STOPPED);

    EXPECT_EQ(Create("KANVIO"), nullptr);  // names match without regard to letter case
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_EXISTS);
    EXPECT_EQ(win::OpenServiceA(manager, "Missing", win::SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(win::OpenSCManagerA("another-machine", nullptr, win::SC_MANAGER_CONNECT), nullptr);

    EXPECT_TRUE(win::DeleteService(service));  // stopped: gone at once
    EXPECT_EQ(Value("Kanvio", "Type"), "<no key>");
    win::CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, ControlsReachTheServiceProgramAndItsReportsAreSeenEverywhere) {
    win::SC_HANDLE service = Create("TestSvc");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(win::StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(WaitForState(service, win::SERVICE_RUNNING));
    EXPECT_FALSE(win::StartServiceA(service, 0, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_ALREADY_RUNNING);
    win::DWORD pid = ProcessId(service);
    EXPECT_NE(pid, 0u);
    win::SERVICE_STATUS_PROCESS process{};
    win::DWORD needed = 0;
    EXPECT_FALSE(win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&process),
                                           sizeof process - 1, &needed));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, sizeof process);
    EXPECT_FALSE(win::QueryServiceStatusEx(service, 1, reinterpret_cast<win::BYTE*>(&process), sizeof process, &needed));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_LEVEL);

    win::SERVICE_STATUS status{};
    ASSERT_TRUE(win::ControlService(service, win::SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(status.dwCurrentState, win::SERVICE_PAUSED);  // the handler has run when it returns
    ASSERT_TRUE(win::ControlService(service, win::SERVICE_CONTROL_CONTINUE, &status));
    EXPECT_EQ(status.dwCurrentState, win::SERVICE_RUNNING);

    // Another process of the machine sees and controls the same service.
    machine.WriteFile("C:\\run\\stop.bat", "@echo off\r\nnet stop TestSvc\r\n");
    win::STARTUPINFOA si{};
    si.cb = sizeof si;
    win::PROCESS_INFORMATION pi{};
    std::string line = "C:\\run\\stop.bat";
    ASSERT_TRUE(win::CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &pi));
    win::WaitForSingleObject(pi.hProcess, 20000);
    win::DWORD code = 1;
    win::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    win::CloseHandle(pi.hThread);
    win::CloseHandle(pi.hProcess);

    EXPECT_EQ(State(service), win::SERVICE_STOPPED);
    std::ifstream in(controlLog);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str(), "control 2\ncontrol 3\ncontrol 1\n");
    for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));  // the program has ended
    EXPECT_EQ(ProcessId(service), 0u);                          // a stopped service has no process
    EXPECT_FALSE(win::ControlService(service, win::SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_NOT_ACTIVE);
    win::CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, AServiceWhoseProcessDiedIsStoppedAndADeletionWaitsForTheStop) {
    win::SC_HANDLE service = Create("Dies", "--no-pause");
    ASSERT_TRUE(win::StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(WaitForState(service, win::SERVICE_RUNNING));
    win::SERVICE_STATUS status{};
    EXPECT_FALSE(win::ControlService(service, win::SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_SERVICE_CONTROL);

    EXPECT_TRUE(win::DeleteService(service));  // running: the registration stays for now
    EXPECT_EQ(Value("Dies", "Start"), "2");
    EXPECT_FALSE(win::DeleteService(service));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_MARKED_FOR_DELETE);

    ::kill(static_cast<pid_t>(ProcessId(service)), SIGKILL);
    ASSERT_TRUE(WaitForState(service, win::SERVICE_STOPPED));
    EXPECT_EQ(Value("Dies", "Start"), "<no key>");
    win::CloseServiceHandle(service);

    // A program that never connects as a service is not taken for one.
    WriteScript(machine, "C:\\svc\\plain.exe", "exit 0\n");
    win::SC_HANDLE plain = win::CreateServiceA(manager, "Plain", "Plain", win::SERVICE_ALL_ACCESS,
                                               win::SERVICE_WIN32_OWN_PROCESS, win::SERVICE_DEMAND_START,
                                               win::SERVICE_ERROR_NORMAL, "C:\\svc\\plain.exe", nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
    EXPECT_FALSE(win::StartServiceA(plain, 0, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_REQUEST_TIMEOUT);
    EXPECT_EQ(State(plain), win::SERVICE_STOPPED);
    win::CloseServiceHandle(plain);
}

}  // namespace
