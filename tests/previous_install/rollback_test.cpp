// The rollback after a failed install run: nothing without this run's backup or without the
// user's yes; otherwise the database service is removed, the backup comes back over the folder
// with the keep rules, and the database service runs again. The database service is a real
// service of the machine; for the fresh install it is the package's server program running a
// real MariaDB, whose data must come back.
#include <gtest/gtest.h>
#include <mysql.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dbservice/db_provisioning.h"
#include "dbservice/service_functions.h"
#include "install_fixture.h"
#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "support/machine_programs.h"
#include "support/mariadb_server.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

const Tree kOldInstallation = {
    {"Kanvio.exe", "old program"},
    {"VelmoraMySQL/data/Kanvio/t.ibd", "old table"},
    {"conf/config.ini", "[Database]\r\nServer=old\r\n"},
    {"lib/a.dll", "old library"},
};

class RollbackTest : public InstallFixture {
protected:
    // An installation in D:\Kanvio\ whose database service runs the test service program.
    void OldInstallation() {
        WriteTree("D:\\Kanvio", kOldInstallation);
        machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\n\r\n[client]\r\nport=3306\r\n");
        RegisterService("Kanvio", "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
        StartService("Kanvio");
    }

    // Steps 1 to 10 of the run over the installation, with the user's choice of upgrade or fresh install.
    void Prepare(bool upgrade) {
        ui.QueueConfirm(true);
        ui.QueueYesNo(upgrade);
        if (!upgrade) ui.QueueConfirm(true);
        context.FCleanTarget = true;
        PreviousInstallation previous(context, ui);
        ASSERT_TRUE(previous.CheckTargetFolder());
        previous.DecideUpgrade();
        previous.StopOldServices();
        ASSERT_TRUE(previous.SmartBackup());
        previous.ClearCleanTarget();
        previous.RemoveOldDatabase();
        ASSERT_EQ(context.FUpgrade, upgrade);
    }

    // What the failed run wrote before its schema upgrade failed, its database service running.
    void FailedRun() {
        WriteTree("D:\\Kanvio", {{"Kanvio.exe", "new program"},
                                 {"VelmoraMySQL/data/Kanvio/t.ibd", "new table"},
                                 {"conf/config.ini", "[Database]\r\nServer=new\r\n"},
                                 {"lib/new.dll", "new library"}});
        StartService("Kanvio");
    }

    void RunRollback(bool answer) {
        ui.QueueYesNo(answer);
        Rollback(context, ui, [this] { ++releases; }, &shortcuts).RollbackInstall();
    }

    int releases = 0;
    ShortcutChanges shortcuts;
};

TEST_F(RollbackTest, WithoutABackupOfThisRunNothingIsAskedOrChanged) {
    OldInstallation();
    context.FBackupFile.clear();
    RunRollback(true);
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
}

TEST_F(RollbackTest, DeclinedUndoLeavesTheFailedRunAsItIs) {
    OldInstallation();
    Prepare(true);
    FailedRun();
    Tree failed = TreeOf("D:\\Kanvio");
    RunRollback(false);
    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ConfirmYesNoMsg).back(), kRollbackQuestion);
    EXPECT_EQ(TreeOf("D:\\Kanvio"), failed);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
}

// An upgrade keeps the database server tree: the program files come back, the database files
// and the configuration stay as the failed run left them, and the files it added stay.
TEST_F(RollbackTest, UpgradeGetsTheProgramsBackButNotTheDatabase) {
    OldInstallation();
    Prepare(true);
    FailedRun();
    RunRollback(true);

    EXPECT_EQ(releases, 1);
    Tree after = TreeOf("D:\\Kanvio");
    Tree expected = {
        {"Kanvio.exe", "old program"},
        {"VelmoraMySQL/data/Kanvio/t.ibd", "new table"},
        {"lib/a.dll", "old library"},
        {"lib/new.dll", "new library"},
    };
    for (const auto& file : expected) EXPECT_NE(std::find(after.begin(), after.end(), file), after.end()) << file.first;
    EXPECT_EQ(win::TIniFile("D:\\Kanvio\\conf\\config.ini").ReadString("Database", "Server", ""), "new")
        << "an existing connection configuration is not restored";
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    std::vector<std::string> status = ui.StatusTexts();
    EXPECT_NE(std::find(status.begin(), status.end(), "安装程序出错，正在进行撤销安装..."), status.end());
    EXPECT_TRUE(ui.Dialogs(ScriptedUi::Kind::ErrMsg).empty());
}

// The shortcuts follow the files: an undo that puts the old installation back puts back the
// shortcut files as they were (the account's copies that the run removed, none of the run's in
// the common folders); a declined undo or an archive that cannot come back leaves the run's.
TEST_F(RollbackTest, ShortcutsComeBackWithTheFilesOnly) {
    const std::string common = "C:\\Users\\Public\\Desktop\\VelmoraKanvio.lnk";
    const std::string removal = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\卸载VelmoraKanvio.lnk";
    const std::string account = "C:\\Users\\Administrator\\Desktop\\VelmoraKanvio.lnk";
    struct Case {
        const char* name;
        bool answer, archiveLost, undone;
    } cases[] = {{"declined", false, false, false}, {"undone", true, false, true}, {"archive lost", true, true, false}};
    context.FPackName = "VelmoraKanvio";
    OldInstallation();
    Prepare(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile(account, "the earlier install's shortcut");
        for (const std::string& link : {common, removal}) win::DeleteFileA(link.c_str());
        FailedRun();
        shortcuts = ShortcutChanges();
        CreateDesktopShortcut(context, &shortcuts);
        CreateStartMenuShortcuts(context, &shortcuts);
        if (c.archiveLost) fs::remove(machine.Host(context.FBackupFile));
        RunRollback(c.answer);
        EXPECT_EQ(win::FileExists(common), !c.undone);
        EXPECT_EQ(win::FileExists(removal), !c.undone);
        EXPECT_EQ(win::ReadFileBytes(account).value_or("<none>"), c.undone ? "the earlier install's shortcut" : "<none>");
    }
}

// The archive of this run is gone or damaged: the failure is shown. A missing archive leaves the
// database service alone (nothing could come back); a damaged one is found only while restoring,
// after the service was removed.
TEST_F(RollbackTest, AnArchiveThatCannotBeRestoredIsReported) {
    struct Case {
        const char* name;
        bool damaged;
        const char* serviceAfter;
    } cases[] = {{"archive deleted", false, "运行"}, {"archive damaged", true, "无法找到(Kanvio)服务"}};
    OldInstallation();
    Prepare(true);
    const std::string archive = context.FBackupFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailedRun();
        Tree failed = TreeOf("D:\\Kanvio");
        fs::remove(machine.Host(archive));
        if (c.damaged) machine.WriteFile(archive, "PK\x03\x04 this is no archive");
        RecordingUi answers;
        answers.QueueYesNo(true);
        Rollback(context, answers).RollbackInstall();
        EXPECT_EQ(answers.Dialogs(ScriptedUi::Kind::ErrMsg), std::vector<std::string>{"程序安装失败"});
        EXPECT_EQ(TreeOf("D:\\Kanvio"), failed);
        EXPECT_EQ(GetServiceStatusText("Kanvio"), c.serviceAfter);
        EXPECT_EQ(context.FBackupFile, archive) << "the rollback changes no flag";
    }
}

// The rollback killed right after it removed the database service, before anything came back
// (the process ends at the status text of the restore): the next run has no service to find,
// yet the folder still holds the installation with the user's data. It asks as for any
// installation, and the upgrade keeps the data.
TEST_F(RollbackTest, AnInstallationWhoseRollbackWasKilledIsStillAskedAbout) {
    OldInstallation();
    Prepare(true);
    FailedRun();
    struct KilledAtRestore : RecordingUi {
        void ShowStatus(const std::string& text) override {
            if (text == "安装程序出错，正在进行撤销安装...") ::raise(SIGKILL);
            RecordingUi::ShowStatus(text);
        }
    };
    pid_t child = ::fork();
    if (child == 0) {
        KilledAtRestore killed;
        killed.QueueYesNo(true);
        Rollback(context, killed).RollbackInstall();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rollback was not killed";
    ASSERT_EQ(GetServiceStatusText("Kanvio"), "无法找到(Kanvio)服务");

    const Tree before = TreeOf("D:\\Kanvio");
    RecordingUi next;
    next.QueueConfirm(true);
    next.QueueYesNo(true);
    context.FCleanTarget = true;
    context.FUpgrade = false;
    PreviousInstallation previous(context, next);
    ASSERT_TRUE(previous.CheckTargetFolder());
    previous.DecideUpgrade();
    EXPECT_EQ(next.Dialogs(ScriptedUi::Kind::ConfirmYesNoMsg), std::vector<std::string>{kUpgradeQuestion});
    EXPECT_TRUE(context.FUpgrade);
    previous.StopOldServices();
    ASSERT_TRUE(previous.SmartBackup());
    previous.ClearCleanTarget();
    previous.RemoveOldDatabase();
    EXPECT_EQ(TreeOf("D:\\Kanvio"), before) << "the data stays";
}

bool PortFree(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
}

// Runs SQL texts on the product database at the port of the server's my.ini; the first column
// of the last result, or "error: ...".
std::string Sql(const std::vector<std::string>& statements) {
    win::TIniFile myIni("D:\\Kanvio\\VelmoraMySQL\\my.ini");
    unsigned port = static_cast<unsigned>(std::stoi(myIni.ReadString("mysqld", "port", "0")));
    MYSQL* db = mysql_init(nullptr);
    std::string result;
    if (!mysql_real_connect(db, "127.0.0.1", "root", MariaDbServer::password(), "Kanvio", port, nullptr, 0)) {
        result = std::string("error: ") + mysql_error(db);
    } else {
        for (const std::string& sql : statements) {
            if (mysql_query(db, sql.c_str()) != 0) {
                result = std::string("error: ") + mysql_error(db);
                break;
            }
            if (MYSQL_RES* rows = mysql_store_result(db)) {
                MYSQL_ROW row = mysql_fetch_row(rows);
                result = row && row[0] ? row[0] : "";
                mysql_free_result(rows);
            }
        }
    }
    mysql_close(db);
    return result;
}

// A fresh install over an installation fails at the schema upgrade: after yes, the old files
// come back, the old database files among them, and the old data is served again.
TEST_F(RollbackTest, FreshInstallGetsTheOldDatabaseBack) {
    // The server takes seconds to start: the service polls wait for real.
    SetPollSleep({});
    // Ports below a free one are claimed by registered MySQL services, so every port the
    // provisioning chooses is one no host program uses (the hive written in one go).
    int port = 3306 + static_cast<int>(::getpid() % 400);
    while (!PortFree(port) || !PortFree(port + 1)) ++port;
    std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n\n";
    for (int p = 3306; p < port; ++p) {
        std::string n = std::to_string(p);
        hive += "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Old" + n +
                "]\n\"Type\"=dword:00000010\n\"ImagePath\"=\"C:\\\\Old" + n + "\\\\bin\\\\mysqld.exe\"\n\n";
        machine.WriteFile("C:\\Old" + n + "\\my.ini", "[mysqld]\r\nport=" + n + "\r\n");
    }
    std::ofstream(machine.root() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc) << hive;

    // The old installation with its database service, holding data of its own.
    InstallBuiltProgram(machine, "tools/dbserver/mysqld.exe", "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306\r\n");
    machine.WriteFile("D:\\Kanvio\\conf\\config.ini", "[Database]\r\n");
    machine.WriteFile("D:\\Kanvio\\Kanvio.exe", "old program");
    CopyMariaDbTemplate(machine.Host("D:\\Kanvio\\VelmoraMySQL\\data"));
    DbServiceSetup setup(context, ui);
    ASSERT_TRUE(setup.WriteDbConfig());
    ASSERT_TRUE(setup.InstallDbServiceByScript("Kanvio"));
    ASSERT_EQ(Sql({"CREATE TABLE kept (v INT)", "INSERT INTO kept VALUES (42)", "SELECT v FROM kept"}), "42");

    Prepare(false);
    EXPECT_TRUE(TreeOf("D:\\Kanvio\\VelmoraMySQL\\data").empty()) << "the old database files are deleted";

    // The failed run: the package's fresh database, its service running, then the upgrade fails.
    machine.WriteFile("D:\\Kanvio\\Kanvio.exe", "new program");
    CopyMariaDbTemplate(machine.Host("D:\\Kanvio\\VelmoraMySQL\\data"));
    ASSERT_TRUE(setup.WriteDbConfig());
    ASSERT_TRUE(setup.InstallDbServiceByScript("Kanvio"));
    ASSERT_NE(Sql({"SELECT v FROM kept"}).rfind("error", 0), std::string::npos);

    RunRollback(true);

    EXPECT_EQ(releases, 1);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    EXPECT_EQ(Sql({"SELECT v FROM kept"}), "42");
    std::ifstream program(machine.Host("D:\\Kanvio\\Kanvio.exe"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(program), {}), "old program");
    EXPECT_TRUE(ui.Dialogs(ScriptedUi::Kind::ErrMsg).empty());

    StopServiceByName("Kanvio");
}

}  // namespace
