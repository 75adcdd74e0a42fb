// The database service end to end: the package's server program installed and started through
// the generated batch file runs a real MariaDB server on the chosen port; stopping the service
// ends it; removing the service leaves nothing behind.
#include <gtest/gtest.h>
#include <mysql.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// Reads the state letter from the process's stat line. The program name stands in brackets and may
// itself hold spaces or brackets, so the search starts from the last ")": in "123 (mysqld) S 1"
// two characters further on is "S". A zombie (Z) has ended and merely waits for its parent, so it
// counts as gone, as does a missing file.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    return text.substr(text.rfind(')') + 2, 1) != "Z";
}

// Polls up to 1000 times at 20 ms, about 20 seconds, and returns as soon as the process has ended.
bool WaitGone(pid_t pid) {
    for (int i = 0; i < 1000 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !Alive(pid);
}

// Gives the name of the selected database, or a text starting with "error: ", so callers can
// compare one string for both outcomes. The numeric address makes the client use TCP and so the
// port; "localhost" would go through the Unix socket.
std::string Connect(int port, const std::string& password) {
    MYSQL* db = mysql_init(nullptr);
    std::string result;
    // The database is named in the connection itself, so a server without Kanvio is reported as an
    // error too.
    if (mysql_real_connect(db, "127.0.0.1", "root", password.c_str(), "Kanvio", static_cast<unsigned>(port), nullptr, 0) &&
        mysql_query(db, "SELECT DATABASE()") == 0) {
        MYSQL_RES* rows = mysql_store_result(db);
        MYSQL_ROW row = mysql_fetch_row(rows);
        result = row && row[0] ? row[0] : "";
        mysql_free_result(rows);
    } else {
        result = std::string("error: ") + mysql_error(db);
    }
    // The handle from mysql_init has to be closed after a failed connection as well. The error
    // text belongs to it and is copied before this.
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
    win::SERVICE_STATUS_PROCESS status{};
    win::DWORD needed = 0;
    EXPECT_TRUE(win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&status),
                                          sizeof status, &needed));
    pid_t servicePid = static_cast<pid_t>(status.dwProcessId);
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
    // A global that other tests set. When it holds a name, the name appears in the status texts,
    // and the text expected below has none.
    ShortCompanyName.clear();
    InstallContext context;
    context.FCleanTarget = true;
    // The path ends in a backslash here and has none in the test above; the setup has to accept
    // both forms.
    context.PathBoxText = [] { return std::string("C:\\Kanvio\\"); };
    RecordingUi ui;
    DbServiceSetup setup(context, ui);
    // 1 means registered and started. 2 would mean registered but not started, and 3 that the
    // registration failed.
    EXPECT_EQ(setup.RegisterAndStartDbService(), 1);
    EXPECT_EQ(ui.statusTexts.back(), "启动数据库服务成功，安装数据库成功！");
    EXPECT_EQ(Connect(port, MariaDbServer::password()), "Kanvio");
    // The mysql folder holds the server's system tables. The package brought no data folder, so
    // its presence shows that the first start made one.
    EXPECT_TRUE(fs::exists(machine.Host("C:\\Kanvio\\VelmoraMySQL\\data\\mysql")));

    EXPECT_TRUE(StopServiceByName("Kanvio"));
    EXPECT_TRUE(RemoveServiceByName("Kanvio"));
}

}  // namespace

namespace {

// The first column of each row of a query, or the error.
std::vector<std::string> Column(MYSQL* db, const std::string& sql) {
    // An error becomes the single element of the result, so a failed comparison prints the
    // server's message.
    if (mysql_query(db, sql.c_str()) != 0) return {std::string("error ") + std::to_string(mysql_errno(db)) + ": " + mysql_error(db)};
    std::vector<std::string> values;
    // Statements such as CREATE and INSERT have no result set, so the pointer is null and the list
    // stays empty. SQL NULL becomes the text "NULL".
    if (MYSQL_RES* rows = mysql_store_result(db)) {
        while (MYSQL_ROW row = mysql_fetch_row(rows)) values.emplace_back(row[0] ? row[0] : "NULL");
        mysql_free_result(rows);
    }
    return values;
}

// The server options of the product's my.ini reach the server, also when it makes its data
// folder on the first start: the product database is made with the character set asked for,
// so a script with Chinese text (GBK over a GBK connection) goes in. Paths, unknown options and
// values that are not plain words are not passed on.
TEST(DbServiceEndToEndTest, TheServerHonoursTheServerOptionsOfMyIni) {
    TempMachine machine;
    MachineProcessesEnder ender;
    int port = ClaimDbPortsBelowAFreeOne(machine);
    InstallBuiltProgram(machine, "tools/dbserver/mysqld.exe", "C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
    // The accepted lines differ in form on purpose: spaces around "=", a trailing comment, quotes,
    // an underscore in the name, and an option without a value. The queries below show that the
    // server received them.
    machine.WriteFile("C:\\Kanvio\\VelmoraMySQL\\my.ini",
                      "[client]\r\nport=3306\r\ndefault-character-set=gbk\r\n"
                      "[mysqld]\r\nport=3306\r\n"
                      "default-character-set=latin1\r\n"          // replaced by the later line of the same option
                      "character-set-server = gbk   # the product's text\r\n"
                      "collation_server=\"gbk_chinese_ci\"\r\n"
                      "sql-mode=STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION\r\n"
                      "max_connections=77\r\n"
                      "skip-name-resolve\r\n"
                      "basedir=C:/elsewhere\r\n"                   // the stand-in's own
                      "init-file=/tmp/x.sql\r\n"                   // not on the list
                      "no-such-option=1\r\n"                       // would stop the server
                      "default-storage-engine=InnoDB; DROP\r\n");  // not a plain word
    machine.WriteFile("C:\\Kanvio\\conf\\config.ini", "[Database]\r\n");

    DbServiceName = "Kanvio";
    ShortCompanyName.clear();
    InstallContext context;
    context.FCleanTarget = true;
    context.PathBoxText = [] { return std::string("C:\\Kanvio\\"); };
    RecordingUi ui;
    DbServiceSetup setup(context, ui);
    ASSERT_EQ(setup.RegisterAndStartDbService(), 1);

    MYSQL* db = mysql_init(nullptr);
    ASSERT_TRUE(mysql_real_connect(db, "127.0.0.1", "root", MariaDbServer::password(), "Kanvio",
                                   static_cast<unsigned>(port), nullptr, 0))
        << mysql_error(db);
    // Has to precede the queries: the server reads the Chinese literal, and sends it back, in the
    // character set of the connection.
    mysql_set_character_set(db, "gbk");
    // A null value stands for a statement that must succeed without returning rows. The order
    // matters, since the last three cases create the table, fill it and read it back.
    struct Case {
        const char* sql;
        const char* value;
    } cases[] = {
        {"SELECT @@character_set_server", "gbk"},
        {"SELECT @@collation_server", "gbk_chinese_ci"},
        {"SELECT @@sql_mode", "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"},
        {"SELECT @@max_connections", "77"},
        {"SELECT @@skip_name_resolve", "1"},
        {"SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'Kanvio'", "gbk"},
        {"CREATE TABLE notes (id int, text varchar(20))", nullptr},
        {"INSERT INTO notes VALUES (1, '病例图片')", nullptr},
        {"SELECT text FROM notes", "病例图片"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Column(db, c.sql), c.value ? std::vector<std::string>{c.value} : std::vector<std::string>{});
    }
    mysql_close(db);
    EXPECT_TRUE(StopServiceByName("Kanvio"));
    EXPECT_TRUE(RemoveServiceByName("Kanvio"));
}

}  // namespace
