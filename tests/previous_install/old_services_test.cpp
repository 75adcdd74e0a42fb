// The stop of the product services before the smart backup: a server that takes long to stop is
// waited for until its program has ended, and one that does not stop ends the preparation before
// anything is backed up or changed. The services are the test service program; the polls last
// their second on the poll clock and 20 ms for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset

#include "dbservice/poll_clock.h"
#include "dbservice/service_functions.h"
#include "install_fixture.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

using namespace installer;
using namespace testing_support;

namespace {

const Tree kInstallation = {
    {"Kanvio.exe", "old program"},
    {"VelmoraMySQL/data/Kanvio/t.ibd", "old table"},
    {"VelmoraMySQL/my.ini", "[mysqld]\r\nport=3306\r\n"},
    {"conf/config.ini", "[Database]\r\n"},
};

const std::string kWaitForDb = "正在等待数据库服务停止，可能需要几分钟，请稍等 ...";

// The status texts shown, without the waiting texts of services that the case does not keep
// waiting: a service that stops at once still takes a few polls, and on a slow machine (the
// sanitizer build under load) those add up to the five seconds after which its text shows.
std::vector<std::string> StatusTextsOfTheCase(const ScriptedUi& ui, const std::vector<std::string>& expected) {
    std::vector<std::string> shown;
    for (const std::string& text : ui.StatusTexts()) {
        const bool incidental = text.rfind("正在等待", 0) == 0 && std::find(expected.begin(), expected.end(), text) == expected.end();
        if (!incidental) shown.push_back(text);
    }
    return shown;
}

class OldServicesTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        previousSleep_ = SetPollSleep([this](win::DWORD ms) {
            now_ += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        previousClock_ = SetPollClock([this] { return now_; });
        WriteTree("D:\\Kanvio", kInstallation);
        context.FCleanTarget = false;
        context.FUpgrade = true;
    }
    void TearDown() override {
        SetPollClock(previousClock_);
        SetPollSleep(previousSleep_);
        InstallFixture::TearDown();
    }

    // The three product services, each running, with the test service program's arguments.
    void Services(const std::string& db, const std::string& backup = "", const std::string& ftp = "") {
        RegisterService("Kanvio", "C:\\svc\\bin\\mysqld.exe", db);
        RegisterService(kBackupServiceName, "C:\\svc\\backstow.exe", backup);
        RegisterService(kFtpServiceName, "C:\\svc\\orlix.exe", ftp);
        for (const char* name : {"Kanvio", kBackupServiceName, kFtpServiceName}) StartService(name);
    }

private:
    SleepFunction previousSleep_;
    ClockFunction previousClock_;
    win::ULONGLONG now_ = 0;
};

// The server writes its data file through a stop of 1.5 s (far more than fifteen polls) and
// for 300 ms after it has reported STOPPED; the backup reads the file only once it is complete.
TEST_F(OldServicesTest, TheBackupStartsOnlyAfterTheDatabaseServerHasEnded) {
    const std::string dataFile = machine.Host("D:\\Kanvio\\VelmoraMySQL\\data\\ibdata1");
    Services("--stop-time=1500 --progress=20 --wait-hint=30000 --linger=300 --write=" + dataFile);
    PreviousInstallation previous(context, ui);

    ASSERT_TRUE(previous.StopOldServices());
    ASSERT_TRUE(previous.SmartBackup());

    const Tree onDisk = TreeOf("D:\\Kanvio");
    EXPECT_EQ(ArchiveTree(context.FBackupFile), onDisk);
    const auto data = std::find_if(onDisk.begin(), onDisk.end(),
                                   [](const auto& file) { return file.first == "VelmoraMySQL/data/ibdata1"; });
    ASSERT_NE(data, onDisk.end());
    EXPECT_TRUE(data->second.ends_with("\nclosed\n")) << data->second;
    const std::vector<std::string> expected = {"停止数据库服务", kWaitForDb, "", "停止Kanvio自动备份服务", "停止FTP服务",
                                               "正在进行智能备份.."};
    EXPECT_EQ(StatusTextsOfTheCase(ui, expected), expected);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "停止");
}

// One service does not stop (it stays STOP_PENDING without progress). What was stopped before
// it runs again; what was stopped before the run, and what comes after it, is not touched.
struct Hang {
    const char* id;
    bool ftpHangs;            // else the database service hangs
    bool backupStoppedBefore;  // the backup service was not running when the run began
    std::vector<std::string> status;
    std::vector<std::string> statesAfter;  // database, backup, FTP service
};

const Hang kHangs[] = {
    {"DatabaseService", false, false,
     {"停止数据库服务", kWaitForDb, "数据库服务未能停止，安装已停止"},
     {"即将停止", "运行", "运行"}},
    {"FtpService", true, false,
     {"停止数据库服务", "", "停止Kanvio自动备份服务", "停止FTP服务", "正在等待FTP服务停止，可能需要几分钟，请稍等 ...",
      "正在重新启动Kanvio自动备份服务...", "正在重新启动数据库服务...", "FTP服务未能停止，安装已停止"},
     {"运行", "运行", "即将停止"}},
    {"FtpServiceWithTheBackupServiceStoppedBefore", true, true,
     {"停止数据库服务", "", "停止Kanvio自动备份服务", "停止FTP服务", "正在等待FTP服务停止，可能需要几分钟，请稍等 ...",
      "正在重新启动数据库服务...", "FTP服务未能停止，安装已停止"},
     {"运行", "停止", "即将停止"}},
};

void PrintTo(const Hang& hang, std::ostream* os) { *os << hang.id; }

class ServiceThatDoesNotStop : public OldServicesTest, public ::testing::WithParamInterface<Hang> {};

TEST_P(ServiceThatDoesNotStop, EndsThePreparationBeforeTheBackup) {
    const Hang& hang = GetParam();
    Services(hang.ftpHangs ? "" : "--stop-never", "", hang.ftpHangs ? "--stop-never" : "");
    if (hang.backupStoppedBefore) {
        ASSERT_TRUE(StopServiceByName(kBackupServiceName));
    }
    PreviousInstallation previous(context, ui);

    EXPECT_FALSE(previous.StopOldServices());

    EXPECT_EQ(StatusTextsOfTheCase(ui, hang.status), hang.status);
    const std::string name = hang.ftpHangs ? kFtpServiceName : "Kanvio";
    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ErrMsg),
              std::vector<std::string>{NotStoppedMessage(name, hang.ftpHangs ? "FTP服务" : "数据库服务")});
    EXPECT_EQ((std::vector<std::string>{GetServiceStatusText("Kanvio"), GetServiceStatusText(kBackupServiceName),
                                        GetServiceStatusText(kFtpServiceName)}),
              hang.statesAfter);
    EXPECT_EQ(TreeOf("D:\\Kanvio"), kInstallation);
}

INSTANTIATE_TEST_SUITE_P(Hangs, ServiceThatDoesNotStop, ::testing::ValuesIn(kHangs),
                         [](const ::testing::TestParamInfo<Hang>& info) { return std::string(info.param.id); });

}  // namespace
