// TService and the service functions against the machine's service control manager, with a
// real service program; the one-second polls go through a counting clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dbservice/poll_clock.h"
#include "dbservice/service.h"
#include "dbservice/service_functions.h"
#include "installer/install_context.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

#include "recording_ui.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

// Fixture for tests that register real services in a temporary machine. The poll hook runs while a
// service call is waiting and records each requested pause in sleeps, so a test can check how
// often and how long the code would have waited.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallBuiltProgram(machine, "tools/testservice/testservice", "C:\\svc\\testservice.exe");
        // Polls sleep a little for real, so a service has time to change, and are counted.
        previous = SetPollSleep([this](win::DWORD ms) {
            // The requested length is recorded but not slept: fifteen polls of 1000 ms cost about
            // 0.3 s here.
            sleeps.push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be replaced before the fixture is
        // destroyed; a later poll would otherwise write into a dead vector.
        SetPollSleep(previous);
        EndMachineProcesses();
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
    std::vector<win::DWORD> sleeps;
};

TEST_F(ServiceTest, ActionsReachTheirTargetStates) {
    Register("TestSvc");
    EXPECT_EQ(GetServiceStatusText("TestSvc"), "停止");
    // The order matters, since each action starts from the state the previous one left: pausing
    // (2) needs the running service from 1, and the second start gives 5 something to stop.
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
    // StartDbService takes no name and works on this global, so it must be set first.
    DbServiceName = "TestSvc";
    EXPECT_TRUE(StartDbService());
    // Drops the polls of the real start above, so the check below sees only the second call.
    sleeps.clear();
    EXPECT_TRUE(StartDbService());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(StopServiceByName("TestSvc"));
}

TEST_F(ServiceTest, AServiceThatStaysStartPendingGivesFalseAfterFifteenPolls) {
    Register("Slow", "--pending");
    DbServiceName = "Slow";
    EXPECT_FALSE(StartDbService());
    // Compares count and length together: exactly fifteen pauses of 1000 ms each.
    EXPECT_EQ(sleeps, std::vector<win::DWORD>(15, 1000));
    EXPECT_EQ(GetServiceStatusText("Slow"), "即将启动");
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
    // Removing a service that does not exist counts as success, unlike stopping one.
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
