// The waits for a service on the system's own service manager, with the test service program of
// this build (testservice.exe beside this program): a stop that takes far longer than fifteen
// polls is seen through until the service's program has ended, so that the smart backup reads
// the server's data file only once it is complete; a stop that never ends, and a slow start, on
// the real calls. The polls last their second on the poll clock and 20 ms for real.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset
#include <vector>

#include "archive/zip_extract.h"
#include "common/build_settings.h"
#include "dbservice/poll_clock.h"
#include "dbservice/service.h"
#include "dbservice/service_functions.h"
#include "installer/install_context.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

using namespace installer;
using namespace testing_support;

namespace {

class ServiceWaitOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        previousSleep_ = SetPollSleep([this](win::DWORD ms) {
            sleeps.push_back(ms);
            now_ += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        previousClock_ = SetPollClock([this] { return now_; });
    }
    void TearDown() override {
        for (const std::string& name : registered_) Remove(name);
        SetPollClock(previousClock_);
        SetPollSleep(previousSleep_);
    }

    // Registers the test service program as a service with these arguments and starts it.
    void Start(const std::string& name, const std::string& arguments) {
        win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
        const std::string path = "\"" + BuildDir() + "\\testservice.exe\" " + arguments;
        win::SC_HANDLE service = win::CreateServiceA(manager, name.c_str(), name.c_str(), win::SERVICE_ALL_ACCESS,
                                                     win::SERVICE_WIN32_OWN_PROCESS, win::SERVICE_DEMAND_START,
                                                     win::SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
        ASSERT_NE(service, nullptr) << win::GetLastError();
        registered_.push_back(name);
        win::CloseServiceHandle(service);
        win::CloseServiceHandle(manager);
        ASSERT_TRUE(TService().ServiceAction(name, 1)) << name;
        sleeps.clear();
    }

    static win::SERVICE_STATUS_PROCESS Status(const std::string& name) {
        win::SERVICE_STATUS_PROCESS status{};
        win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_CONNECT);
        win::SC_HANDLE service = win::OpenServiceA(manager, name.c_str(), win::SERVICE_QUERY_STATUS);
        win::DWORD needed = 0;
        win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&status),
                                  sizeof status, &needed);
        win::CloseServiceHandle(service);
        win::CloseServiceHandle(manager);
        return status;
    }

    std::vector<win::DWORD> sleeps;

private:
    // A service left pending has its program ended before its registration goes.
    static void Remove(const std::string& name) {
        if (const win::DWORD pid = Status(name).dwProcessId) {
            if (win::HANDLE process = win::OpenProcess(win::PROCESS_TERMINATE | win::SYNCHRONIZE, win::FALSE, pid)) {
                win::TerminateProcess(process, 1);
                win::WaitForSingleObject(process, 10000);
                win::CloseHandle(process);
            }
        }
        RemoveServiceByName(name);
    }

    SleepFunction previousSleep_;
    ClockFunction previousClock_;
    win::ULONGLONG now_ = 0;
    std::vector<std::string> registered_;
};

std::string HostText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The database server writes its data file through a stop of 1.5 s and for 300 ms after it has
// reported STOPPED.
TEST_F(ServiceWaitOnWindows, TheBackupStartsOnlyAfterTheDatabaseServerHasEnded) {
    TempMachine machine;
    const std::string folder = "C:\\KanvioServiceWait\\";
    const std::string dataFile = folder + "VelmoraMySQL\\data\\ibdata1";
    machine.WriteFile(folder + "conf\\config.ini", "[Database]\r\n");
    machine.WriteFile(folder + "VelmoraMySQL\\data\\Kanvio\\t.ibd", "table");
    DbServiceName = "KanvioServiceWaitDb";
    Start(DbServiceName, "--stop-time=1500 --progress=20 --wait-hint=30000 --linger=300 --write=" + dataFile);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(Status(DbServiceName).dwProcessId, 0u);

    InstallContext context;
    context.FAppName = "Kanvio";
    context.FBuildVersion = "42907";
    context.FInstallDrive = "c";
    context.FCleanTarget = false;
    context.FUpgrade = true;
    context.PathBoxText = [folder] { return folder; };
    ScriptedUi ui;
    PreviousInstallation previous(context, ui);
    ASSERT_TRUE(previous.StopOldServices());
    EXPECT_GT(sleeps.size(), 15u);
    EXPECT_EQ(Status(DbServiceName).dwProcessId, 0u);  // a stopped service names no process
    ASSERT_TRUE(previous.SmartBackup());

    const std::string written = HostText(dataFile);
    EXPECT_TRUE(written.ends_with("\nclosed\n")) << written;
    archive::ExtractOptions options;
    options.password = settings::kPackagePassword;
    archive::ExtractArchive(context.FBackupFile, "C:\\KanvioServiceWaitRestored", options);
    EXPECT_EQ(HostText("C:\\KanvioServiceWaitRestored\\VelmoraMySQL\\data\\ibdata1"), written);
}

TEST_F(ServiceWaitOnWindows, AStopThatNeverEndsIsGivenUpOnceTheServiceReportsNoProgress) {
    Start("KanvioServiceWaitStuck", "--stop-never");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(StopService("KanvioServiceWaitStuck"), StopOutcome::NotStopped);
    EXPECT_EQ(sleeps, std::vector<win::DWORD>(15, 1000));
    EXPECT_EQ(Status("KanvioServiceWaitStuck").dwCurrentState, win::SERVICE_STOP_PENDING);
}

TEST_F(ServiceWaitOnWindows, AStartThatOutlastsTheFifteenPollsIsWaitedForWhileItReportsProgress) {
    Start("KanvioServiceWaitSlowStart", "--start-delay=1000 --progress=20 --wait-hint=30000");
    // The start above already waited for it; once more from a stopped service, counted.
    ASSERT_TRUE(StopServiceByName("KanvioServiceWaitSlowStart"));
    sleeps.clear();
    DbServiceName = "KanvioServiceWaitSlowStart";
    EXPECT_TRUE(StartDbService());
    EXPECT_GT(sleeps.size(), 15u);
    EXPECT_EQ(Status(DbServiceName).dwCurrentState, win::SERVICE_RUNNING);
}

// A service still starting cannot take a stop request; it gets it again once it runs.
TEST_F(ServiceWaitOnWindows, AStopAskedWhileTheServiceStartsIsSentAgainOnceItRuns) {
    Start("KanvioServiceWaitStarting", "--start-delay=300 --progress=20 --wait-hint=30000");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StopServiceByName("KanvioServiceWaitStarting"));
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    win::SC_HANDLE service = win::OpenServiceA(manager, "KanvioServiceWaitStarting", win::SERVICE_ALL_ACCESS);
    ASSERT_TRUE(win::StartServiceA(service, 0, nullptr));
    win::SERVICE_STATUS status{};
    EXPECT_FALSE(win::ControlService(service, win::SERVICE_CONTROL_STOP, &status));
    // Wine answers as for a service that never accepts a stop.
    EXPECT_EQ(win::GetLastError(),
              UnderWine() ? win::ERROR_INVALID_SERVICE_CONTROL : win::ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    EXPECT_EQ(StopService("KanvioServiceWaitStarting"), StopOutcome::Stopped);
    EXPECT_EQ(Status("KanvioServiceWaitStarting").dwCurrentState, win::SERVICE_STOPPED);
}

}  // namespace
