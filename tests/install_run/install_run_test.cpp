#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "dbservice/poll_clock.h"
#include "pipeline/install_run.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/machine_programs.h"
#include "support/mariadb_server.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

struct RecordingWindow : InstallWindow {
    std::vector<std::string> calls;
    void ShowSetDirPage() override { calls.push_back("SetDir"); }
    void HideInstallLinks() override { calls.push_back("HideInstallLinks"); }
    void HideForwardLinks() override { calls.push_back("HideForwardLinks"); }
    void Terminate() override { calls.push_back("Terminate"); }
    void SetConnectionRelease(std::function<void()> release) override { connectionRelease = std::move(release); }
    std::function<void()> connectionRelease;
};

// Sessions on the server that have the product database open (the caller's own has none).
int ProductDbSessions(int port) {
    MYSQL* c = mysql_init(nullptr);
    if (!mysql_real_connect(c, "127.0.0.1", "root", MariaDbServer::password(), nullptr, port, nullptr, 0)) {
        mysql_close(c);
        return -1;
    }
    int sessions = -1;
    if (mysql_query(c, "select count(*) from information_schema.processlist where db='Kanvio'") == 0) {
        MYSQL_RES* result = mysql_store_result(c);
        sessions = std::atoi(mysql_fetch_row(result)[0]);
        mysql_free_result(result);
    }
    mysql_close(c);
    return sessions;
}

void WriteHostFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A product database as the package ships it: the prepared data folder with the table that
// records the applied scripts.
void MakeProductData(const std::string& work, const fs::path& dataTarget) {
    MariaDbServer server(work);
    MYSQL* c = mysql_init(nullptr);
    ASSERT_TRUE(mysql_real_connect(c, "127.0.0.1", MariaDbServer::user(), MariaDbServer::password(),
                                   MariaDbServer::database(), server.port(), nullptr, 0))
        << mysql_error(c);
    ASSERT_EQ(mysql_query(c, "create table sys_updatescript (id int auto_increment primary key, serial_num int, "
                             "s_guid varchar(255), s_content longtext, s_dec varchar(255))"),
              0)
        << mysql_error(c);
    mysql_close(c);
    ASSERT_TRUE(server.Stop());
    fs::copy(server.dataDir(), dataTarget, fs::copy_options::recursive);
}

class InstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = ClaimDbPortsBelowAFreeOne(machine);
        machine.AddFixedDrive('D');
        previousSleep_ = SetPollSleep([](win::DWORD) {});
        context.FAppName = "Kanvio";
        context.FPackName = "VelmoraKanvio";
        context.FFileVersion = "6.4.9.42907";
        context.FBuildVersion = "42907";
        context.FInstallDrive = "d";
        context.PathBoxText = [this] { return pathBox; };
        DbServiceName = "Kanvio";
        ShortCompanyName.clear();
        marker = work.path() + "/started.txt";
    }
    void TearDown() override {
        EndMachineProcesses();
        SetPollSleep(previousSleep_);
    }

    // Builds the package the way a vendor does: product folder, script store, make-package.
    std::string MakePackage() {
        const fs::path product = work.path() + "/product";
        WriteHostFile(product / "Kanvio.exe", "#!/bin/sh\necho started >> '" + marker + "'\n", true);
        WriteHostFile(product / "Clearout.exe", "#!/bin/sh\nexit 0\n", true);
        WriteHostFile(product / "KvoMySQL.exe", "#!/bin/sh\nexit 0\n", true);
        WriteHostFile(product / "VelmoraMySQL/my.ini",
                      "[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306\r\n");
        fs::create_directories(product / "VelmoraMySQL/bin");
        fs::copy_file(BuildDir() + "/tools/dbserver/mysqld.exe", product / "VelmoraMySQL/bin/mysqld.exe");
        MakeProductData(work.path() + "/prepare", product / "VelmoraMySQL/data");
        const fs::path scripts = work.path() + "/scripts";
        WriteHostFile(scripts / "0001_patient.sql", "create table patient (id int primary key, name varchar(40))");
        WriteHostFile(scripts / "0002_phone.sql", "alter table patient add column phone varchar(20)");
        fs::create_directories(product / "WebScript");
        EXPECT_EQ(Shell(BuildDir() + "/tools/scriptstore/make-script-store '" + scripts.string() + "' '" +
                      (product / "WebScript/AccessUpdate.mdb").string() + "' >/dev/null"),
                  0);
        win::ForceDirectories("C:\\Setup");
        EXPECT_EQ(Shell(BuildDir() + "/tools/makepackage/make-package --quiet '" + product.string() + "' '" +
                      machine.Host("C:\\Setup\\inst.dll") + "'"),
                  0);
        return "C:\\Setup\\inst.dll";
    }

    std::string RegistryRootDir() {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", 0, win::KEY_READ,
                               &key) != win::ERROR_SUCCESS)
            return "";
        char data[512] = {};
        win::DWORD size = sizeof data;
        win::RegQueryValueExA(key, "rootdir", nullptr, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
        win::RegCloseKey(key);
        return data;
    }

    TempMachine machine;
    MachineProcessesEnder ender;
    TempDir work;
    ScriptedUi ui;
    RecordingWindow window;
    InstallContext context;
    std::string pathBox = "D:\\Kanvio\\";
    std::string marker;
    int port_ = 0;

private:
    SleepFunction previousSleep_;
};

}  // namespace

TEST_F(InstallRunTest, FreshInstallIntoAnEmptyFolderEndsWithTheStartedProduct) {
    // In the closing stretch the run still holds its connections: closing the window then (a
    // confirmed cancel) releases the product database's session.
    int sessionsBefore = -1, sessionsAfter = -1;
    ui.onProcessMessages = [&] {
        if (sessionsBefore >= 0 || ui.CurrentStatus() != "正在初始化启动程序..") return;
        ASSERT_TRUE(window.connectionRelease);
        sessionsBefore = ProductDbSessions(port_);
        window.connectionRelease();
        sessionsAfter = ProductDbSessions(port_);
    };
    InstallRun run(context, ui, window, MakePackage());
    ASSERT_EQ(run.Run(), InstallOutcome::Finished);
    EXPECT_EQ(sessionsBefore, 1);
    EXPECT_EQ(sessionsAfter, 0);
    EXPECT_FALSE(window.connectionRelease);  // nothing left to release once the run is over
    EXPECT_TRUE(ui.Dialogs(ScriptedUi::Kind::ErrMsg).empty()) << ui.Dialogs(ScriptedUi::Kind::ErrMsg)[0];
    EXPECT_EQ(ui.Count(ScriptedUi::Kind::ConfirmMsg), 0);  // an empty folder asks nothing
    EXPECT_EQ(window.calls, (std::vector<std::string>{"HideInstallLinks", "Terminate"}));
    EXPECT_TRUE(context.FBackupFile.empty());

    // Extracted, the service manager moved beside the server, the schema brought up to date.
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe"));
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\KvoMySQL.exe"));
    EXPECT_TRUE(win::DirectoryExists("D:\\Kanvio\\lib"));
    auto log = win::ReadFileBytes("D:\\Kanvio\\custom\\updatelog.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("成功安装版本： 6.4.9.42907\r\n"), std::string::npos) << *log;
    EXPECT_EQ(win::TIniFile("D:\\Kanvio\\VelmoraMySQL\\my.ini").ReadString("mysqld", "port", ""), std::to_string(port_));

    MYSQL* c = mysql_init(nullptr);
    ASSERT_TRUE(mysql_real_connect(c, "127.0.0.1", "root", MariaDbServer::password(), "Kanvio", port_, nullptr, 0))
        << mysql_error(c);
    ASSERT_EQ(mysql_query(c, "select count(*) from sys_updatescript where serial_num in (1, 2)"), 0);
    MYSQL_RES* result = mysql_store_result(c);
    EXPECT_STREQ(mysql_fetch_row(result)[0], "2");
    mysql_free_result(result);
    EXPECT_EQ(mysql_query(c, "select phone from patient"), 0) << mysql_error(c);
    mysql_free_result(mysql_store_result(c));
    mysql_close(c);

    // Registered, and the installed program started.
    EXPECT_EQ(RegistryRootDir(), "D:\\Kanvio\\");
    EXPECT_TRUE(win::FileExists("C:\\Users\\Administrator\\Desktop\\VelmoraKanvio.lnk"));
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) usleep(50000);
    EXPECT_TRUE(fs::exists(marker));
    std::vector<double> progress = ui.ProgressValues();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ui.CurrentStatus(), "正在初始化启动程序..");
}

TEST_F(InstallRunTest, MissingPackageStopsBeforeAnythingIsExtracted) {
    InstallRun run(context, ui, window, "C:\\Setup\\inst.dll");
    EXPECT_EQ(run.Run(), InstallOutcome::PackageMissing);
    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ErrMsg), std::vector<std::string>{"安装包文件损坏，请重新下载安装！"});
    EXPECT_EQ(window.calls, (std::vector<std::string>{"HideInstallLinks", "HideForwardLinks"}));
    EXPECT_TRUE(RegistryRootDir().empty());
}

TEST_F(InstallRunTest, DecliningANonEmptyFolderReturnsToTheFolderPage) {
    machine.WriteFile("D:\\Kanvio\\notes.txt", "mine");
    ui.QueueConfirm(false);
    InstallRun run(context, ui, window, "C:\\Setup\\inst.dll");
    EXPECT_EQ(run.Run(), InstallOutcome::Declined);
    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ConfirmMsg),
              std::vector<std::string>{"当前安装路径可能已安装过本软件，是否继续执行安装？"});
    EXPECT_EQ(window.calls, std::vector<std::string>{"SetDir"});
    EXPECT_EQ(*win::ReadFileBytes("D:\\Kanvio\\notes.txt"), "mine");
}

TEST_F(InstallRunTest, NeverStartsFromAnEmptyPathBox) {
    pathBox.clear();
    InstallRun run(context, ui, window, "C:\\Setup\\inst.dll");
    EXPECT_EQ(run.Run(), InstallOutcome::Declined);
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_TRUE(window.calls.empty());
}
