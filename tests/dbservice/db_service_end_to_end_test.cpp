// The database service end to end: the package's server program installed and started through
// the generated batch file runs a real MariaDB server on the chosen port; stopping the service
// ends it; removing the service leaves nothing behind.
#include <gtest/gtest.h>
#include <mysql.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dbservice/db_provisioning.h"
#include "dbservice/service_functions.h"
#include "installer/install_context.h"
#include "platform/profile.h"
#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/mariadb_server.h"
#include "support/temp_machine.h"

#include "recording_ui.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    return text.substr(text.rfind(')') + 2, 1) != "Z";
}

bool WaitGone(pid_t pid) {
    for (int i = 0; i < 1000 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !Alive(pid);
}

std::string Connect(int port, const std::string& password) {
    MYSQL* db = mysql_init(nullptr);
    std::string result;
    if (mysql_real_connect(db, "127.0.0.1", "root", password.c_str(), "Kanvio", static_cast<unsigned>(port), nullptr, 0) &&
        mysql_query(db, "SELECT DATABASE()") == 0) {
        MYSQL_RES* rows = mysql_store_result(db);
        MYSQL_ROW row = mysql_fetch_row(rows);
        result = row && row[0] ? row[0] : "";
        mysql_free_result(rows);
    } else {
        result = std::string("error: ") + mysql_error(db);
    }
    mysql_close(db);
    return result;
}

TEST(DbServiceEndToEndTest, TheBatchFileInstallsAndStartsTheServerOnTheChosenPort) {
    TempMachine machine;
    MachineProcessesEnder ender;
    machine.AddFixedDrive('D');
    int port = ClaimDbPortsBelowAFreeOne(machine);

    // The package as extracted into D:\Kanvio\.
    InstallBuiltProgram(machine, "tools/dbserver/mysqld.exe", "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306\r\n");
    machine.WriteFile("D:\\Kanvio\\conf\\config.ini", "[Database]\r\n");
    CopyMariaDbTemplate(machine.Host("D:\\Kanvio\\VelmoraMySQL\\data"));

    DbServiceName = "Kanvio";
    InstallContext context;
    context.FCleanTarget = true;
    context.PathBoxText = [] { return std::string("D:\\Kanvio"); };
    RecordingUi ui;
    DbServiceSetup setup(context, ui);
    ASSERT_TRUE(setup.WriteDbConfig());
    win::TIniFile myIni("D:\\Kanvio\\VelmoraMySQL\\my.ini");
    ASSERT_EQ(myIni.ReadString("mysqld", "port", ""), std::to_string(port));

    ASSERT_TRUE(setup.InstallDbServiceByScript("Kanvio"));
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    EXPECT_EQ(FindDbService("Kanvio"), 1);
    EXPECT_EQ(Connect(port, MariaDbServer::password()), "Kanvio");

    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_CONNECT);
    win::SC_HANDLE service = win::OpenServiceA(manager, "Kanvio", win::SERVICE_QUERY_STATUS);
    pid_t servicePid = static_cast<pid_t>(win::ServiceProcessId(service));
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    std::ifstream pidFile(machine.Host("D:\\Kanvio\\VelmoraMySQL\\run\\mysqld.pid"));
    pid_t serverPid = 0;
    pidFile >> serverPid;
    ASSERT_GT(servicePid, 0);
    ASSERT_GT(serverPid, 0);

    EXPECT_TRUE(StopServiceByName("Kanvio"));
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "停止");
    EXPECT_TRUE(WaitGone(serverPid));
    EXPECT_TRUE(WaitGone(servicePid));
    EXPECT_NE(Connect(port, MariaDbServer::password()).rfind("error", 0), std::string::npos);

    EXPECT_TRUE(RemoveServiceByName("Kanvio"));
    EXPECT_EQ(FindDbService("Kanvio"), 0);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "无法找到(Kanvio)服务");

    if (Alive(serverPid)) ::kill(serverPid, SIGKILL);
}

TEST(DbServiceEndToEndTest, TheRecoveryPathRegistersAndStartsTheServerWithANewDataFolder) {
    TempMachine machine;
    MachineProcessesEnder ender;
    int port = ClaimDbPortsBelowAFreeOne(machine);
    // A server folder without data: the server makes its data folder on the first start.
    InstallBuiltProgram(machine, "tools/dbserver/mysqld.exe", "C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
    machine.WriteFile("C:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\n[client]\r\nport=3306\r\n");
    machine.WriteFile("C:\\Kanvio\\conf\\config.ini", "[Database]\r\n");

    DbServiceName = "Kanvio";
    ShortCompanyName.clear();
    InstallContext context;
    context.FCleanTarget = true;
    context.PathBoxText = [] { return std::string("C:\\Kanvio\\"); };
    RecordingUi ui;
    DbServiceSetup setup(context, ui);
    EXPECT_EQ(setup.RegisterAndStartDbService(), 1);
    EXPECT_EQ(ui.statusTexts.back(), "启动数据库服务成功，安装数据库成功！");
    EXPECT_EQ(Connect(port, MariaDbServer::password()), "Kanvio");
    EXPECT_TRUE(fs::exists(machine.Host("C:\\Kanvio\\VelmoraMySQL\\data\\mysql")));

    EXPECT_TRUE(StopServiceByName("Kanvio"));
    EXPECT_TRUE(RemoveServiceByName("Kanvio"));
}

}  // namespace
