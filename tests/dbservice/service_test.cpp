// TService and the service functions against the machine's service control manager, with a
// real service program; the one-second polls go through a counting clock on which each poll
// lasts its second, while it lasts 20 ms for real (the service program's own times are real).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dbservice/poll_clock.h"
#include "dbservice/service.h"
#include "dbservice/service_functions.h"
#include "installer/install_context.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

#include "recording_ui.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallBuiltProgram(machine, "tools/testservice/testservice", "C:\\svc\\testservice.exe");
        // Polls sleep a little for real, so a service has time to change, and are counted.
        previous = SetPollSleep([this](win::DWORD ms) {
            sleeps.push_back(ms);
            now += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        previousClock = SetPollClock([this] { return now; });
    }
    void TearDown() override {
        SetPollSleep(previous);
        SetPollClock(previousClock);
        EndMachineProcesses();
    }

    win::DWORD ProcessId(const std::string& name) {
        win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_CONNECT);
        win::SC_HANDLE service = win::OpenServiceA(manager, name.c_str(), win::SERVICE_QUERY_STATUS);
        win::SERVICE_STATUS_PROCESS status{};
        win::DWORD needed = 0;
        win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&status),
                                  sizeof status, &needed);
        win::CloseServiceHandle(service);
        win::CloseServiceHandle(manager);
        return status.dwProcessId;
    }

    static std::string LastLine(const std::string& hostFile) {
        std::ifstream in(hostFile);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }

    // Registers the test program under the given name. The ASSERT lines leave only this helper
    // when they fail, so the calling test still runs on.
    void Register(const std::string& name, const std::string& arguments = "") {
        TService service;
        TSvcInfo info;
        info.ServiceName = name;
        info.DisplayName = name;
        // Only the program path is quoted; arguments follow outside the quotes, as in
        // "C:\svc\testservice.exe" --pending.
        info.BinaryPathName = "\"C:\\svc\\testservice.exe\"" + (arguments.empty() ? "" : " " + arguments);
        ASSERT_TRUE(service.SetServiceInfo(info));
        ASSERT_TRUE(service.InstallService());
    }

    std::string ImagePath(const std::string& name) {
        win::HKEY key = nullptr;
        std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
            return "<none>";
        char data[512] = {};
        win::DWORD size = sizeof data;
        win::RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
        win::RegCloseKey(key);
        return data;
    }

    TempMachine machine;
    SleepFunction previous;
    ClockFunction previousClock;
    win::ULONGLONG now = 0;
    std::vector<win::DWORD> sleeps;
};

TEST_F(ServiceTest, ActionsReachTheirTargetStates) {
    Register("TestSvc");
    EXPECT_EQ(GetServiceStatusText("TestSvc"), "停止");
    struct Step {
        int action;
        const char* text;  // the state text afterwards
    } steps[] = {{1, "运行"}, {2, "停顿"}, {3, "运行"}, {4, "停止"}, {1, "运行"}, {5, "停止"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        TService service;
        EXPECT_TRUE(service.ServiceAction("TestSvc", step.action));
        EXPECT_EQ(GetServiceStatusText("TestSvc"), step.text);
    }
    // Already in the target state: true at the first look, without a pause.
    sleeps.clear();
    EXPECT_TRUE(StopServiceByName("TestSvc"));
    DbServiceName = "TestSvc";
    EXPECT_TRUE(StartDbService());
    sleeps.clear();
    EXPECT_TRUE(StartDbService());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(StopServiceByName("TestSvc"));
    EXPECT_EQ(StopService("TestSvc"), StopOutcome::WasStopped);
}

TEST_F(ServiceTest, AServiceThatStaysStartPendingGivesFalseAfterFifteenPolls) {
    Register("Slow", "--pending");
    DbServiceName = "Slow";
    EXPECT_FALSE(StartDbService());
    // Compares count and length together: exactly fifteen pauses of 1000 ms each.
    EXPECT_EQ(sleeps, std::vector<win::DWORD>(15, 1000));
    EXPECT_EQ(GetServiceStatusText("Slow"), "即将启动");
}

// A server that writes out its buffers before it stops: STOP_PENDING with a checkpoint every
// 20 ms for 1.5 s (far more than fifteen polls of the clock), then 300 ms more of writing after
// it has reported STOPPED. The stop is through only when its program has ended.
TEST_F(ServiceTest, AStopIsSeenThroughUntilTheServiceProgramHasEnded) {
    const std::string written = machine.root() + "/written.txt";
    Register("Slow", "--stop-time=1500 --progress=20 --wait-hint=30000 --linger=300 --write=" + written);
    ASSERT_TRUE(TService().ServiceAction("Slow", 1));
    const win::DWORD pid = ProcessId("Slow");
    ASSERT_NE(pid, 0u);
    sleeps.clear();
    EXPECT_EQ(StopService("Slow"), StopOutcome::Stopped);
    EXPECT_GT(sleeps.size(), 15u);
    EXPECT_EQ(LastLine(written), "closed");
    EXPECT_EQ(win::OpenProcess(win::SYNCHRONIZE, win::FALSE, pid), nullptr);
}

TEST_F(ServiceTest, AStopThatNeverEndsIsGivenUpOnceTheServiceReportsNoProgress) {
    Register("Stuck", "--stop-never");
    ASSERT_TRUE(TService().ServiceAction("Stuck", 1));
    sleeps.clear();
    RecordingUi ui;
    EXPECT_EQ(StopService("Stuck", StatusWhileWaiting(ui, "waiting")), StopOutcome::NotStopped);
    EXPECT_EQ(sleeps, std::vector<win::DWORD>(15, 1000));
    EXPECT_EQ(GetServiceStatusText("Stuck"), "即将停止");
    EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"waiting"});  // once the wait has lasted 5 s
    EXPECT_EQ(ui.processMessages, 15);                                // the window answers at every pause
}

TEST_F(ServiceTest, AStartThatOutlastsTheFifteenPollsIsWaitedForWhileItReportsProgress) {
    Register("SlowStart", "--start-delay=1000 --progress=20 --wait-hint=30000");
    DbServiceName = "SlowStart";
    EXPECT_TRUE(StartDbService());
    EXPECT_GT(sleeps.size(), 15u);
    EXPECT_EQ(GetServiceStatusText("SlowStart"), "运行");
}

// A service still starting cannot take a stop request; it gets it again once it runs.
TEST_F(ServiceTest, AStopAskedWhileTheServiceStartsIsSentAgainOnceItRuns) {
    Register("Starting", "--start-delay=300 --progress=20 --wait-hint=30000");
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    win::SC_HANDLE service = win::OpenServiceA(manager, "Starting", win::SERVICE_ALL_ACCESS);
    ASSERT_TRUE(win::StartServiceA(service, 0, nullptr));
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    ASSERT_EQ(GetServiceStatusText("Starting"), "即将启动");
    EXPECT_EQ(StopService("Starting"), StopOutcome::Stopped);
    EXPECT_EQ(GetServiceStatusText("Starting"), "停止");
}

TEST_F(ServiceTest, UnknownActionCodesSendNothing) {
    Register("TestSvc");
    // 0 and 6 lie just outside the codes 1 to 5 that the test above uses.
    for (int code : {0, 6, 7, -1}) {
        TService service;
        EXPECT_FALSE(service.ServiceAction("TestSvc", code)) << code;
    }
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(GetServiceStatusText("TestSvc"), "停止");
}

TEST_F(ServiceTest, MissingServicesAndExistingNames) {
    EXPECT_EQ(GetServiceStatusText("Nope"), "无法找到(Nope)服务");
    EXPECT_FALSE(StopServiceByName("Nope"));
    EXPECT_EQ(StopService("Nope"), StopOutcome::NotInstalled);
    EXPECT_TRUE(RemoveServiceByName("Nope"));
    EXPECT_TRUE(sleeps.empty());

    Register("TestSvc");
    TService again;
    TSvcInfo info;
    info.ServiceName = "TestSvc";
    info.DisplayName = "Other";
    info.BinaryPathName = "\"C:\\other.exe\"";
    ASSERT_TRUE(again.SetServiceInfo(info));
    EXPECT_FALSE(again.InstallService());  // the name is taken: nothing changes
    EXPECT_EQ(ImagePath("TestSvc"), "\"C:\\svc\\testservice.exe\"");

    EXPECT_TRUE(RemoveServiceByName("TestSvc"));
    EXPECT_EQ(ImagePath("TestSvc"), "<none>");
    EXPECT_EQ(GetServiceStatusText("TestSvc"), "无法找到(TestSvc)服务");
}

TEST_F(ServiceTest, RunAndWaitWaitsForTheEndAndFailsAtOnceForAMissingProgram) {
    RecordingUi ui;
    EXPECT_FALSE(RunAndWait("\"C:\\bin\\missing.exe\"", ui));
    // The count runs on through the test: one call for the failed start, then one more for the run
    // that succeeds, which makes 2 below.
    EXPECT_EQ(ui.processMessages, 1);

    std::string marker = machine.root() + "/done.txt";
    // The script writes its marker only after 0.3 s, so returning before the program ends would
    // leave no file to find.
    WriteScript(machine, "C:\\bin\\slow.exe", "sleep 0.3\necho done > '" + marker + "'\n");
    EXPECT_TRUE(RunAndWait("\"C:\\bin\\slow.exe\"", ui));
    EXPECT_TRUE(fs::exists(marker));  // it had ended when RunAndWait returned
    EXPECT_EQ(ui.processMessages, 2);
}

}  // namespace
