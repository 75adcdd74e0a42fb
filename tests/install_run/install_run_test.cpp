#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "archive/zip_extract.h"
#include "common/build_settings.h"
#include "dbservice/service.h"
#include "dbservice/service_functions.h"
#include "install_run_fixture.h"
#include "pipeline/previous_installation.h"
#include "pipeline/system_registration.h"
#include "platform/firewall.h"
#include "platform/gbk.h"
#include "platform/security.h"

using namespace installer;
using namespace install_run_test;

namespace {

// Every file below a host folder with its content.
Tree FilesBelow(const std::string& hostFolder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree.emplace_back(entry.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
    std::sort(tree.begin(), tree.end());
    return tree;
}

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

}  // namespace

TEST_F(InstallRunTest, FreshInstallIntoAnEmptyFolderEndsWithTheStartedProduct) {
    // In the closing stretch the run still holds its connections: closing the window then (a
    // confirmed cancel) releases the product database's session.
    int sessionsBefore = -1, sessionsAfter = -1;
    // An exception of an earlier run's installer, whose unpack folder is gone.
    const char* installerEntry = InstallerFirewallException::kName;
    ASSERT_EQ(win::FwAuthorizedApplications().Add({"C:\\Temp\\ComPressFile-0\\Brennic.exe", installerEntry,
                                                    win::NET_FW_SCOPE_ALL, win::NET_FW_IP_VERSION_ANY, true}),
              win::S_OK);
    std::vector<std::string> installerEntriesDuringRun;
    const auto installerEntries = [&] {
        std::vector<std::string> programs;
        for (const auto& e : win::FwAuthorizedApplications().Items())
            if (e.Name == installerEntry) programs.push_back(e.ProcessImageFileName);
        return programs;
    };
    ui.onProcessMessages = [&] {
        if (sessionsBefore >= 0 || ui.CurrentStatus() != "正在初始化启动程序..") return;
        installerEntriesDuringRun = installerEntries();
        ASSERT_TRUE(window.connectionRelease);
        sessionsBefore = ProductDbSessions(port_);
        window.connectionRelease();
        sessionsAfter = ProductDbSessions(port_);
    };
    // Shortcuts an earlier install left in the account's folders, and a file of the user's there.
    const std::string accountDesktop = "C:\\Users\\Administrator\\Desktop\\";
    const std::string accountMenu = "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\";
    for (const std::string& earlier : {accountDesktop + "VelmoraKanvio.lnk", accountMenu + "VelmoraKanvio.lnk",
                                       accountMenu + "卸载VelmoraKanvio.lnk", accountDesktop + "病历.lnk"})
        machine.WriteFile(earlier, "an earlier shortcut");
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
    // The shortcuts are every user's; the account keeps only what is not the product's.
    for (const char* link : {"C:\\Users\\Public\\Desktop\\VelmoraKanvio.lnk",
                             "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\VelmoraKanvio.lnk",
                             "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\卸载VelmoraKanvio.lnk"})
        EXPECT_TRUE(win::FileExists(link)) << link;
    for (const std::string& earlier :
         {accountDesktop + "VelmoraKanvio.lnk", accountMenu + "VelmoraKanvio.lnk", accountMenu + "卸载VelmoraKanvio.lnk"})
        EXPECT_FALSE(win::FileExists(earlier)) << earlier;
    EXPECT_TRUE(win::FileExists(accountDesktop + "病历.lnk"));
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) usleep(50000);
    EXPECT_TRUE(fs::exists(marker));
    std::vector<double> progress = ui.ProgressValues();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ui.CurrentStatus(), "正在初始化启动程序..");

    // The installer's own exception replaced the earlier run's, for the length of the run only
    // (this test program has no ".exe" and gets none).
    EXPECT_TRUE(installerEntriesDuringRun.empty());
    EXPECT_TRUE(installerEntries().empty());
    EXPECT_EQ(win::FwAuthorizedApplications().Items().size(), 7u);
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

// The registered services decide between upgrade and fresh install, and so whether the old data
// is deleted: a hive that cannot be read stops the run before anything changes, with the reason.
TEST_F(InstallRunTest, ADamagedRegistryStopsTheRunBeforeAnyChange) {
    InstallExisting();
    // The files of the installation; the database's own files change while its server runs.
    auto files = [this] {
        Tree tree = testing_support::TreeOf(machine.Host("D:\\Kanvio"));
        std::erase_if(tree, [](const auto& file) { return file.first.rfind("VelmoraMySQL/data/", 0) == 0; });
        return tree;
    };
    const Tree before = files();
    const std::string hive = machine.root() + "/registry/HKLM.reg";
    std::string text = testing_support::ReadHostFile(hive);
    text.insert(text.find("[HKEY_LOCAL_MACHINE\\SYSTEM"), "[HKEY_LOCAL_MACHINE\\SYSTEM\n\"broken\n");
    testing_support::WriteHostFile(hive, text);

    InstallRun run(context, ui, window, MakePackage());
    EXPECT_EQ(run.Run(), InstallOutcome::RegistryUnreadable);
    std::vector<std::string> errors = ui.Dialogs(ScriptedUi::Kind::ErrMsg);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("读取注册表失败（错误 1015）", 0), 0u) << errors[0];
    EXPECT_EQ(ui.Count(ScriptedUi::Kind::ConfirmMsg) + ui.Count(ScriptedUi::Kind::ConfirmYesNoMsg), 0);
    EXPECT_TRUE(ui.StatusTexts().empty());
    EXPECT_TRUE(window.calls.empty()) << "the user may mend the registry and start again";
    EXPECT_EQ(files(), before);
    EXPECT_EQ(testing_support::ReadHostFile(hive), text) << "the damaged hive is left for a person to mend";
    EXPECT_EQ(Applied(), (std::vector<std::string>{"1", "2"})) << "the database still runs, untouched";
}

// A program already listening on the port the registered services leave free: the database
// gets the next port, and the scripts run on the product's own server.
TEST_F(InstallRunTest, APortSomethingListensOnIsNotChosen) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    InstallRun run(context, ui, window, MakePackage());
    EXPECT_EQ(run.Run(), InstallOutcome::Finished);
    ::close(listener);
    EXPECT_TRUE(ui.Dialogs(ScriptedUi::Kind::ErrMsg).empty()) << ui.Dialogs(ScriptedUi::Kind::ErrMsg)[0];
    EXPECT_GT(InstalledPort(), port_);
    EXPECT_EQ(Applied(), (std::vector<std::string>{"1", "2"}));
}

// A folder that holds the running installer's package (the installer started from the folder
// it is asked to install into) is refused before anything in it is deleted.
TEST_F(InstallRunTest, TheInstallersOwnFolderIsRefused) {
    const std::string package = MakePackage();
    machine.WriteFile("C:\\Setup\\KanvioSetup.exe", "the launcher");
    for (const char* box : {"C:\\Setup", "c:\\SETUP\\", "C:\\"}) {
        SCOPED_TRACE(box);
        ScriptedUi refused;
        RecordingWindow refusedWindow;
        pathBox = box;
        const Tree before = testing_support::TreeOf(machine.Host("C:\\Setup"));
        InstallRun run(context, refused, refusedWindow, package);
        EXPECT_EQ(run.Run(), InstallOutcome::TargetRefused);
        std::vector<std::string> errors = refused.Dialogs(ScriptedUi::Kind::ErrMsg);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("不能安装到安装程序所在的文件夹", 0), 0u) << errors[0];
        EXPECT_EQ(refusedWindow.calls, std::vector<std::string>{"SetDir"});
        EXPECT_EQ(refused.Count(ScriptedUi::Kind::ConfirmMsg), 0);
        EXPECT_EQ(testing_support::TreeOf(machine.Host("C:\\Setup")), before);
    }
    // A folder beside it is no problem.
    EXPECT_FALSE(FolderHolds("C:\\Setup2", package));
    EXPECT_TRUE(FolderHolds("C:\\Setup\\..\\Setup", package));
}

// A foreign server took the port the installation keeps while its service was stopped (its
// settings name the foreign server's port, and the same credentials open it): the upgrade
// starts nothing behind it and runs no script there.
TEST_F(InstallRunTest, AnUpgradeNeverRunsItsScriptsOnAForeignServer) {
    InstallExisting();
    ASSERT_FALSE(HasFatalFailure());
    StopServiceByName("Kanvio");
    MariaDbServer foreign(work.path() + "/foreign");
    const std::string recordTable = "create table sys_updatescript (id int auto_increment primary key, serial_num int, "
                                    "s_guid varchar(255), s_content longtext, s_dec varchar(255))";
    ASSERT_EQ(Query(foreign.port(), {recordTable}), std::vector<std::string>{});
    win::TIniFile myIni("D:\\Kanvio\\VelmoraMySQL\\my.ini");
    myIni.WriteString("mysqld", "port", std::to_string(foreign.port()));
    myIni.WriteString("client", "port", std::to_string(foreign.port()));

    ui.QueueConfirm(true);  // continue in the folder
    ui.QueueYesNo(true);    // upgrade
    ui.QueueYesNo(false);   // no undo
    PackageSpec spec;
    spec.scripts.emplace_back("0003_more.sql", "create table more_data (id int)");
    InstallRun run(context, ui, window, MakePackage(spec));
    EXPECT_EQ(run.Run(), InstallOutcome::FinishedAfterFailure);
    const std::vector<std::string> status = ui.StatusTexts();
    EXPECT_NE(std::find(status.begin(), status.end(), "启动数据库服务失败，请稍后再试。"), status.end());
    EXPECT_EQ(std::find(status.begin(), status.end(), "正在升级数据库,请不要结束安装.."), status.end());
    EXPECT_EQ(Query(foreign.port(), {"select count(*) from information_schema.tables where table_schema = 'Kanvio' "
                                     "and table_name in ('patient', 'more_data')"}),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Query(foreign.port(), {"select count(*) from sys_updatescript"}), std::vector<std::string>{"0"});
}

// A folder of the user's files that is no installation, confirmed with "是": every file is in
// this run's backup archive before the folder is emptied for the package.
TEST_F(InstallRunTest, AConfirmedFolderOfOtherFilesIsBackedUpBeforeItIsEmptied) {
    machine.WriteFile("D:\\Kanvio\\notes.txt", "mine");
    machine.WriteFile("D:\\Kanvio\\photos\\p1.jpg", "p1");
    ui.QueueConfirm(true);
    InstallRun run(context, ui, window, MakePackage());
    ASSERT_EQ(run.Run(), InstallOutcome::Finished);
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\notes.txt"));
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\photos\\p1.jpg"));
    ASSERT_FALSE(context.FBackupFile.empty());
    archive::ExtractOptions options;
    options.password = settings::kPackagePassword;
    archive::ExtractArchive(context.FBackupFile, "C:\\restored", options);
    EXPECT_EQ(win::ReadFileBytes("C:\\restored\\notes.txt"), std::optional<std::string>("mine"));
    EXPECT_EQ(win::ReadFileBytes("C:\\restored\\photos\\p1.jpg"), std::optional<std::string>("p1"));
    const std::vector<std::string> status = ui.StatusTexts();
    EXPECT_LT(std::find(status.begin(), status.end(), "正在进行智能备份.."),
              std::find(status.begin(), status.end(), "卸载数据库服务"));
}

// An installation on E: whose folder value the registry lost, while its database service is
// registered: the run into the default folder asks first; "否" changes nothing and goes back to
// the folder page, "是" moves the run to that installation and upgrades it there.
TEST_F(InstallRunTest, TheInstallationThatOwnsTheServiceIsUpgradedInPlaceOrLeftAlone) {
    machine.AddFixedDrive('E');
    pathBox = "E:\\Old\\Kanvio\\";
    {
        ScriptedUi first;
        RecordingWindow firstWindow;
        InstallRun run(context, first, firstWindow, MakePackage());
        ASSERT_EQ(run.Run(), InstallOutcome::Finished);
    }
    ASSERT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir"), win::ERROR_SUCCESS);
    const int port = std::atoi(win::TIniFile("E:\\Old\\Kanvio\\VelmoraMySQL\\my.ini").ReadString("mysqld", "port", "0").c_str());
    ASSERT_EQ(Query(port, {"insert into patient (id, name) values (7, 'Li Na')"}), std::vector<std::string>{});
    PackageSpec spec;
    spec.scripts.emplace_back("0003_more.sql", "create table more_data (id int)");
    const std::string package = MakePackage(spec);
    const std::string question = OtherInstallationQuestion("E:\\Old\\Kanvio\\");

    pathBox = "D:\\Kanvio\\";
    ui.QueueConfirm(false);
    InstallRun declined(context, ui, window, package);
    EXPECT_EQ(declined.Run(), InstallOutcome::OtherInstallation);
    EXPECT_EQ(declined.OtherInstallation(), "E:\\Old\\Kanvio\\");
    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ConfirmMsg), std::vector<std::string>{question});
    EXPECT_EQ(window.calls, std::vector<std::string>{"SetDir"});
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    EXPECT_EQ(Query(port, {"select name from patient"}), std::vector<std::string>{"Li Na"});

    // The run waits for the running service to stop before it backs the folder up, as on a
    // real machine (the fixture's waits take no time).
    installer::SetPollSleep([](win::DWORD milliseconds) { usleep(milliseconds * 1000); });
    ScriptedUi moved;
    RecordingWindow movedWindow;
    movedWindow.pathBox = &pathBox;
    moved.QueueConfirm(true);  // move to the installation
    moved.QueueConfirm(true);  // continue in its (non-empty) folder
    moved.QueueYesNo(true);    // upgrade
    InstallRun run(context, moved, movedWindow, package);
    EXPECT_EQ(run.Run(), InstallOutcome::Finished);
    EXPECT_TRUE(moved.Dialogs(ScriptedUi::Kind::ErrMsg).empty()) << win::text::GbkToUtf8(moved.Dialogs(ScriptedUi::Kind::ErrMsg)[0]);
    EXPECT_EQ(moved.Dialogs(ScriptedUi::Kind::ConfirmMsg).front(), question);
    EXPECT_EQ(pathBox, "E:\\Old\\Kanvio\\");
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
    EXPECT_EQ(Query(port, {"select name from patient"}), std::vector<std::string>{"Li Na"});
    EXPECT_EQ(Query(port, {"select serial_num from sys_updatescript order by id"}),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(RegistryRootDir(), "E:\\Old\\Kanvio\\");
}

// Too little free space for the backup and the unpacked package on the install drive: the run
// ends on the backup's failure path before it ends, stops or writes anything, and says which
// drive and how much.
TEST_F(InstallRunTest, TooLittleFreeSpaceEndsTheRunBeforeAnyChange) {
    InstallExisting();
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<std::string> config = win::ReadFileBytes("D:\\Kanvio\\conf\\config.ini");
    ASSERT_TRUE(config);
    machine.AddFixedDrive('D', 4096);
    ui.QueueConfirm(true);
    InstallRun run(context, ui, window, MakePackage());
    EXPECT_EQ(run.Run(), InstallOutcome::NotEnoughSpace);
    const std::vector<std::string> errors = ui.Dialogs(ScriptedUi::Kind::ErrMsg);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("进行智能备份失败！ 错误：\r\n磁盘空间不足：D: 盘可用 0.0 MB，需要 ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("智能备份 "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("安装 "), std::string::npos) << errors[0];
    EXPECT_EQ(ui.CurrentStatus(), "进行智能备份失败！");
    EXPECT_EQ(ui.Count(ScriptedUi::Kind::ConfirmYesNoMsg), 0);  // not even the upgrade question
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    EXPECT_FALSE(win::DirectoryExists("D:\\VelmoraBack"));
    EXPECT_EQ(win::ReadFileBytes("D:\\Kanvio\\conf\\config.ini"), config);
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
    EXPECT_EQ(Applied(), (std::vector<std::string>{"1", "2"}));
}

// A new installation folder that the run made and then left empty (too little space) goes again,
// with the folder above it that the run made too; a folder that was there stays.
TEST_F(InstallRunTest, FoldersARefusedRunMadeGoAgain) {
    machine.AddFixedDrive('D', 4096);
    machine.WriteFile("D:\\Apps\\keep.txt", "mine");
    for (const char* folder : {"D:\\Clinic\\Kanvio\\", "D:\\Apps\\Kanvio\\"}) {
        SCOPED_TRACE(folder);
        pathBox = folder;
        InstallRun run(context, ui, window, MakePackage());
        EXPECT_EQ(run.Run(), InstallOutcome::NotEnoughSpace);
    }
    EXPECT_FALSE(win::DirectoryExists("D:\\Clinic"));
    EXPECT_FALSE(win::DirectoryExists("D:\\Apps\\Kanvio"));
    EXPECT_EQ(win::ReadFileBytes("D:\\Apps\\keep.txt"), "mine");
}

// An installation whose database server hangs in its stop, reporting no progress: the run ends
// before the backup, with nothing backed up, extracted or deleted, and the server left alone.
TEST_F(InstallRunTest, ADatabaseServerThatDoesNotStopIsNeitherBackedUpNorOverwritten) {
    machine.WriteFile("D:\\Kanvio\\conf\\config.ini", "[Database]\r\n");
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\data\\ibdata1", "pages");
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio\\t.ibd", "table");
    const std::string server = "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe";
    testing_support::InstallBuiltProgram(machine, "tools/testservice/testservice", server);
    {
        TService service;
        TSvcInfo info;
        info.ServiceName = info.DisplayName = "Kanvio";
        info.BinaryPathName = "\"" + server + "\" --stop-never";
        ASSERT_TRUE(service.SetServiceInfo(info));
        ASSERT_TRUE(service.InstallService());
    }
    ASSERT_TRUE(TService().ServiceAction("Kanvio", 1));
    machine.WriteFile("C:\\Setup\\inst.dll", "the package, never reached");
    const Tree before = FilesBelow(machine.Host("D:\\"));
    // The wait's fifteen seconds pass on the poll clock alone.
    win::ULONGLONG now = 0;
    installer::SetPollSleep([&now](win::DWORD ms) { now += ms; });
    const installer::ClockFunction realClock = installer::SetPollClock([&now] { return now; });

    ui.QueueConfirm(true);  // continue in the folder
    ui.QueueYesNo(true);    // upgrade
    InstallRun run(context, ui, window, "C:\\Setup\\inst.dll");
    EXPECT_EQ(run.Run(), InstallOutcome::ServiceNotStopped);
    installer::SetPollClock(realClock);

    EXPECT_EQ(ui.Dialogs(ScriptedUi::Kind::ErrMsg), std::vector<std::string>{NotStoppedMessage("Kanvio", "数据库服务")});
    EXPECT_EQ(ui.CurrentStatus(), "数据库服务未能停止，安装已停止");
    EXPECT_EQ(window.calls, std::vector<std::string>{"HideInstallLinks"});
    EXPECT_TRUE(context.FBackupFile.empty());
    EXPECT_EQ(FilesBelow(machine.Host("D:\\")), before);  // no backup folder, nothing extracted or deleted
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "即将停止");
}

// The system's net start gives up on a start that outlasts its patience (here: at once, once
// the server has been launched), while the server goes on starting and reports progress: the
// run waits for the server itself and goes on.
TEST_F(InstallRunTest, AServerStartThatOutlastsNetStartIsWaitedFor) {
    testing_support::WriteScript(machine, "C:\\Windows\\System32\\net.exe",
                                 "exec '" + testing_support::BuildDir() + "/tools/winroot/winroot' sc \"$@\"\n");
    InstallRun run(context, ui, window, MakePackage());
    EXPECT_EQ(run.Run(), InstallOutcome::Finished);
    EXPECT_TRUE(ui.Dialogs(ScriptedUi::Kind::ErrMsg).empty()) << ui.Dialogs(ScriptedUi::Kind::ErrMsg)[0];
    EXPECT_EQ(Applied(), (std::vector<std::string>{"1", "2"}));
}

// A program planted among the server's programs of an installation is gone before the
// reinstall registers the server again, and the server folder belongs to the Administrators.
TEST_F(InstallRunTest, AReinstallRemovesWhatThePackageDoesNotCarryFromTheServersPrograms) {
    InstallExisting();
    ASSERT_FALSE(HasFatalFailure());
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\bin\\planted.dll", "loaded by the service");
    ui.QueueConfirm(true);   // continue in the installation's folder
    ui.QueueYesNo(false);    // install anew over it,
    ui.QueueConfirm(true);   // and drop the old data
    InstallRun run(context, ui, window, MakePackage());
    EXPECT_EQ(run.Run(), InstallOutcome::Finished);
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\VelmoraMySQL\\bin\\planted.dll"));
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe"));
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
    EXPECT_EQ(win::GetOwnerText("D:\\Kanvio\\VelmoraMySQL"), win::AdministratorsOwnerText());
}
