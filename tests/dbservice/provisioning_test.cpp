// Provisioning of the database service: which port is free, whether the product's service is
// there, what the two INI files receive, the batch file, and the direct registration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "dbservice/db_provisioning.h"
#include "dbservice/poll_clock.h"
#include "dbservice/port_probe.h"
#include "dbservice/service_functions.h"
#include "installer/config_value_key.h"
#include "installer/install_context.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

#include "recording_ui.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

std::string ReadHost(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A service key as the registry scans see it.
void RegisterKey(const std::string& name, const std::string& imagePath, bool withType = true) {
    win::HKEY key = nullptr;
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                   &key, nullptr),
              win::ERROR_SUCCESS);
    if (withType) {
        win::DWORD type = 0x10;
        win::RegSetValueExA(key, "Type", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&type), sizeof type);
    }
    win::RegSetValueExA(key, "ImagePath", 0, win::REG_EXPAND_SZ, reinterpret_cast<const win::BYTE*>(imagePath.c_str()),
                        static_cast<win::DWORD>(imagePath.size() + 1));
    win::RegCloseKey(key);
}

class ProvisioningTest : public ::testing::Test {
protected:
    void SetUp() override {
        DbServiceName = "Kanvio";
        ShortCompanyName.clear();
        context.FCleanTarget = true;
        context.PathBoxText = [] { return std::string("C:\\Kanvio"); };
        // Each pause lasts its time on the poll clock, and 5 ms for real.
        previous = SetPollSleep([this](win::DWORD ms) {
            sleeps.push_back(ms);
            now += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        previousClock = SetPollClock([this] { return now; });
        // What the host runs must not move the chosen ports: the listeners are the test's.
        previousProbe = SetPortProbe([this](int port) { return listening.count(port) != 0; });
    }
    void TearDown() override {
        SetPortProbe(previousProbe);
        SetPollSleep(previous);
        SetPollClock(previousClock);
        EndMachineProcesses();
    }

    // The package's files of an installation in C:\Kanvio\ (the server program is `program`).
    void Package(const std::string& programBuildPath = "") {
        if (programBuildPath.empty()) WriteScript(machine, kServer, "exit 0\n");
        else InstallBuiltProgram(machine, programBuildPath, kServer);
        machine.WriteFile("C:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\nmax_connections=100\r\n\r\n[client]\r\nport=3306\r\n");
        machine.WriteFile("C:\\Kanvio\\conf\\config.ini", "[Database]\r\nServer=old\r\nTimeout=30\r\n");
    }

    std::string Host(const std::string& windowsPath) { return machine.Host(windowsPath); }

    static constexpr const char* kServer = "C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe";
    TempMachine machine;
    InstallContext context;
    RecordingUi ui;
    SleepFunction previous;
    ClockFunction previousClock;
    win::ULONGLONG now = 0;
    PortProbe previousProbe;
    std::set<int> listening;  // ports a program of the machine listens on
    std::vector<win::DWORD> sleeps;
};

TEST_F(ProvisioningTest, TheFreePortIsTheLowestNoRegisteredMySqlServiceClaims) {
    struct Service {
        const char* name;
        const char* imagePath;
        const char* optionFile;  // Windows path, null: none
        const char* port;        // null: the file has no [mysqld] port
        bool withType = true;
    };
    struct Case {
        const char* title;
        std::vector<Service> services;
        const char* expected;
        std::set<int> listening = {};  // ports another program listens on
    } cases[] = {
        {"nothing registered", {}, "3306"},
        {"quoted and unquoted command lines",
         {{"A", "\"C:\\A\\bin\\mysqld.exe\" --defaults-file=\"C:\\A\\my.ini\" A", "C:\\A\\my.ini", "3306"},
          {"B", "C:\\B\\bin\\mysqld B", "C:\\B\\my.ini", "3307"}},
         "3308"},
        {"letter case of the command line",
         {{"A", "\"c:\\a\\Bin\\MySqlD.EXE\" A", "C:\\A\\my.ini", "3306"}}, "3307"},
        {"no port in the option file, and no option file",
         {{"A", "\"C:\\A\\bin\\mysqld\" A", "C:\\A\\my.ini", nullptr}, {"B", "\"C:\\B\\bin\\mysqld\" B", nullptr, nullptr}},
         "3306"},
        {"not a MySQL service: another program, or no Type value",
         {{"Web", "\"C:\\W\\bin\\httpd.exe\"", "C:\\W\\my.ini", "3306"},
          {"A", "\"C:\\A\\bin\\mysqld.exe\"", "C:\\A\\my.ini", "3306", false}},
         "3306"},
        {"a gap is used", {{"A", "\"C:\\A\\bin\\mysqld\"", "C:\\A\\my.ini", "3307"}}, "3306"},
        {"the text must match exactly", {{"A", "\"C:\\A\\bin\\mysqld\"", "C:\\A\\my.ini", "03306"}}, "3306"},
        // A server that is no registered service still takes its port.
        {"a port something listens on", {}, "3307", {3306}},
        {"listeners and claims together", {{"A", "\"C:\\A\\bin\\mysqld\"", "C:\\A\\my.ini", "3307"}}, "3309",
         {3306, 3308}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempMachine fresh;
        for (const Service& s : c.services) {
            RegisterKey(s.name, s.imagePath, s.withType);
            if (s.optionFile)
                fresh.WriteFile(s.optionFile, std::string("[mysqld]\r\n") + (s.port ? std::string("port=") + s.port + "\r\n" : ""));
        }
        listening = c.listening;
        EXPECT_EQ(FindFreeDbPort(), c.expected);
    }
    listening.clear();
}

TEST_F(ProvisioningTest, EveryPortTakenLeavesNoPortAndWritesNothing) {
    // 695 MySQL services, one on each port; the hive is written in one go (REGEDIT4 text, as the
    // registry keeps it) rather than through 2000 single writes.
    std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM]\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet]\n\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n\n";
    for (int port = 3306; port <= 4000; ++port) {
        std::string p = std::to_string(port);
        hive += "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\S" + p + "]\n\"Type\"=dword:00000010\n"
                "\"ImagePath\"=\"\\\"C:\\\\S" + p + "\\\\bin\\\\mysqld.exe\\\"\"\n\n";
        machine.WriteFile("C:\\S" + p + "\\my.ini", "[mysqld]\r\nport=" + p + "\r\n");
    }
    std::ofstream(machine.root() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc) << hive;
    EXPECT_EQ(FindFreeDbPort(), "");
    Package();
    std::string myIni = ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini"));
    std::string config = ReadHost(Host("C:\\Kanvio\\conf\\config.ini"));
    DbServiceSetup setup(context, ui);
    EXPECT_FALSE(setup.WriteDbConfig());
    EXPECT_FALSE(setup.CreateDbService());
    // The option file keeps its working port instead of an empty one.
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini")), myIni);
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\conf\\config.ini")), config);
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "无法找到(Kanvio)服务");
}

TEST_F(ProvisioningTest, FindDbServiceTellsTheStateOfTheProductsOwnMySqlService) {
    EXPECT_EQ(FindDbService("Kanvio"), 0);
    InstallBuiltProgram(machine, "tools/testservice/testservice", "C:\\db\\bin\\mysqld.exe");
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    auto create = [&](const char* name, const char* path) {
        win::SC_HANDLE s = win::CreateServiceA(manager, name, name, win::SERVICE_ALL_ACCESS, win::SERVICE_WIN32_OWN_PROCESS,
                                               win::SERVICE_AUTO_START, win::SERVICE_ERROR_NORMAL, path, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        win::CloseServiceHandle(s);
    };
    create("Kanvio", "\"C:\\db\\bin\\mysqld.exe\" Kanvio");
    EXPECT_EQ(FindDbService("Kanvio"), 2);
    DbServiceName = "Kanvio";
    ASSERT_TRUE(StartDbService());
    EXPECT_EQ(FindDbService("Kanvio"), 1);
    EXPECT_EQ(FindDbService("kanvio"), 0);  // letter case counts
    create("Pending", "\"C:\\db\\bin\\mysqld.exe\" --pending");
    DbServiceName = "Pending";
    EXPECT_FALSE(StartDbService());
    EXPECT_EQ(FindDbService("Pending"), 3);
    create("Other", "\"C:\\svc\\other.exe\"");  // not a MySQL service
    EXPECT_EQ(FindDbService("Other"), 0);
    win::CloseServiceHandle(manager);
}

TEST_F(ProvisioningTest, ConfigValuesAreHexOfTheKeyedBytes) {
    EXPECT_EQ(EncodeConfigValue(""), "");
    std::string encoded = EncodeConfigValue("127.0.0.1");
    ASSERT_EQ(encoded.size(), 18u);
    for (std::size_t i = 0; i < 9; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>("127.0.0.1"[i] ^ ConfigValueKey[i % 8]));
        EXPECT_EQ(encoded.substr(i * 2, 2), pair) << i;
    }
    // The ninth character uses the key's first byte again.
    EXPECT_EQ(EncodeConfigValue("11").substr(0, 2), encoded.substr(16, 2));
}

TEST_F(ProvisioningTest, WriteDbConfigWritesThePortAndTheIdentityUnlessAnUpgradeKeepsThem) {
    DbServiceSetup setup(context, ui);
    EXPECT_FALSE(setup.WriteDbConfig());  // no server program: nothing written
    EXPECT_FALSE(fs::exists(Host("C:\\Kanvio\\conf\\config.ini")));

    Package();
    // The product's old service still claims 3306: the new configuration gets 3307.
    RegisterKey("Kanvio", "\"C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld\" Kanvio");
    ASSERT_TRUE(setup.WriteDbConfig());
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini")),
              "[mysqld]\r\nport=3307\r\nmax_connections=100\r\n\r\n[client]\r\nport=3307\r\n");
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\conf\\config.ini")),
              "[Database]\r\nServer=" + EncodeConfigValue("127.0.0.1") + "\r\nTimeout=30\r\nDatabaseName=" +
                  EncodeConfigValue("Kanvio") + "\r\nUser=" + EncodeConfigValue("root") + "\r\nPw=" +
                  EncodeConfigValue("7294") + "\r\nPort=3307\r\n");

    // An upgrade of an existing installation keeps both files as they are.
    std::string myIni = ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini"));
    std::string config = ReadHost(Host("C:\\Kanvio\\conf\\config.ini"));
    context.FCleanTarget = false;
    context.FUpgrade = true;
    EXPECT_TRUE(setup.WriteDbConfig());
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini")), myIni);
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\conf\\config.ini")), config);
}

TEST_F(ProvisioningTest, CreateDbServiceRegistersTheServerUnderTheProductsName) {
    Package();
    context.FCleanTarget = false;  // an existing installation: only the port is rewritten
    DbServiceSetup setup(context, ui);
    ASSERT_TRUE(setup.CreateDbService());
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\conf\\config.ini")), "[Database]\r\nServer=old\r\nTimeout=30\r\nPort=3306\r\n");
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Kanvio", 0,
                                 win::KEY_READ, &key),
              win::ERROR_SUCCESS);
    char image[512] = {};
    win::DWORD size = sizeof image, type = 0, value = 0, valueSize = sizeof value;
    win::RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<win::BYTE*>(image), &size);
    win::RegQueryValueExA(key, "Type", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &valueSize);
    win::RegCloseKey(key);
    EXPECT_STREQ(image, "\"C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld\" Kanvio");
    EXPECT_EQ(value, 0x110u);
    // Registered already: still true; the registration stays, and the port moves on because the
    // registered service claims 3306 through my.ini.
    EXPECT_TRUE(setup.CreateDbService());
    EXPECT_NE(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini")).find("[mysqld]\r\nport=3307\r\n"), std::string::npos);

    fs::remove(Host(kServer));
    EXPECT_FALSE(setup.CreateDbService());  // the INI writes stay
}

TEST_F(ProvisioningTest, RegisterAndStartDbServiceReportsEachOutcome) {
    DbServiceSetup setup(context, ui);
    EXPECT_EQ(setup.RegisterAndStartDbService(), 3);
    EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"注册数据库服务失败，请检查安装文件..."});

    Package();  // a server program that is no service: it never runs
    ui = RecordingUi();
    sleeps.clear();
    EXPECT_EQ(setup.RegisterAndStartDbService(), 2);
    EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"注册数据库服务成功，正在启动服务...",
                                                          "启动数据库服务失败，请稍后重启再试..."}));
    // A service that is stopped will not start by itself: no polls, only the pause after the text.
    EXPECT_EQ(sleeps, std::vector<win::DWORD>{1000});

    RemoveServiceByName("Kanvio");
    InstallBuiltProgram(machine, "tools/testservice/testservice", kServer);
    ShortCompanyName = "Velmora";
    ui = RecordingUi();
    EXPECT_EQ(setup.RegisterAndStartDbService(), 1);
    EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"注册Velmora数据库服务成功，正在启动服务...",
                                                          "启动Velmora数据库服务成功，安装数据库成功！"}));
    EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行");
}

TEST_F(ProvisioningTest, TheBatchFileHoldsTheTwoLinesAndNoNameCanAddAnother) {
    DbServiceSetup setup(context, ui);
    EXPECT_FALSE(setup.InstallDbServiceByScript("Kanvio"));  // no server program
    Package();
    machine.WriteFile("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat", "old package file\r\n");
    EXPECT_FALSE(setup.InstallDbServiceByScript("Kanvio"));  // the program installs nothing here
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat")),
              "\"C:\\Kanvio\\VelmoraMySQL\\bin\\mysqld\" --install Kanvio  "
              "--defaults-file=\"C:\\Kanvio\\VelmoraMySQL\\my.ini\"\r\n"
              "net start Kanvio\r\n");
    EXPECT_EQ(sleeps, std::vector<win::DWORD>{500});

    // A GBK name whose second byte looks like "|" is a name like any other.
    EXPECT_FALSE(setup.InstallDbServiceByScript("\xCA\xFD\x81\x7C"));
    EXPECT_NE(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat"))
                  .find("\" --install \xCA\xFD\x81\x7C  --defaults-file="),
              std::string::npos);

    for (const char* name : {"Kanvio\r\ncalc", "Kanvio & calc", "Kan\"vio", "Kanvio|x", "%PATH%", ""}) {
        fs::remove(Host("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat"));
        EXPECT_FALSE(setup.InstallDbServiceByScript(name)) << name;
        EXPECT_FALSE(fs::exists(Host("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat"))) << name;
    }
}

// The server runs as SYSTEM from VelmoraMySQL\: the folder gets the Administrators group as its
// owner and its protected access list before the batch file is written or the service
// registered, and the rest of the product folder keeps its own. The batch file's commands are
// the system's even where the current folder holds a program of the same name.
TEST_F(ProvisioningTest, TheServerFolderIsProtectedAndTheBatchFileRunsTheSystemsCommands) {
    Package();
    const std::string marker = machine.root() + "/planted-ran";
    WriteScript(machine, "C:\\Planted\\net.exe", "echo planted > '" + marker + "'\n");
    const fs::path hostCurrentFolder = fs::current_path();
    ASSERT_TRUE(win::SetCurrentDirectoryA("C:\\Planted"));
    DbServiceSetup setup(context, ui);
    EXPECT_FALSE(setup.InstallDbServiceByScript("Kanvio"));  // the program installs nothing here
    fs::current_path(hostCurrentFolder);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(win::GetFolderAccessText("C:\\Kanvio\\VelmoraMySQL"), win::ServerFolderAccessText());
    EXPECT_EQ(win::GetOwnerText("C:\\Kanvio\\VelmoraMySQL"), "O:BA");
    EXPECT_EQ(win::GetFolderAccessText("C:\\Kanvio"), "");
    EXPECT_EQ(win::GetOwnerText("C:\\Kanvio"), "");
    EXPECT_EQ(ReadHost(machine.root() + "/security.log").substr(0, ReadHost(machine.root() + "/security.log").find('\n') + 1),
              "SetNamedSecurityInfo|C:\\Kanvio\\VelmoraMySQL|O:BA" + win::ServerFolderAccessText() + "\n");

    fs::remove(machine.root() + "/security.log");
    ASSERT_TRUE(setup.CreateDbService());
    EXPECT_EQ(win::GetFolderAccessText("C:\\Kanvio\\VelmoraMySQL"), win::ServerFolderAccessText());
}

// A folder VelmoraMySQL\ that a user made before the install, with programs of the user's own
// among the server's: everything in it outside data\ gets the Administrators group as owner and
// keeps only what it inherits; what the package does not carry goes from bin\ and lib\ (each
// named in the run's record), links go wherever they lie outside data\ (their targets stay),
// and data\ is not touched at all. An upgrade keeps the earlier server's files, which the
// package does not describe, and so does a run that does not know the package.
TEST_F(ProvisioningTest, TheServerFolderKeepsOnlyWhatThePackageCarriesBelowBinAndLib) {
    const std::vector<std::string> packageEntries = {
        "conf/config.ini",          "VelmoraMySQL/my.ini",           "VelmoraMySQL/bin/",
        "VelmoraMySQL/bin/mysqld.exe", "VelmoraMySQL/bin/LibMySQL.dll", "VelmoraMySQL/lib/plugin/auth.dll",
        "VelmoraMySQL/data/kanvio/db.opt"};
    const std::string server = "C:\\Kanvio\\VelmoraMySQL\\";
    const std::vector<std::string> planted = {"bin\\evil.dll", "bin\\plugins\\a.dll", "bin\\plugins\\deep\\b.dll",
                                              "lib\\plugin\\planted.dll", "lib\\readonly.dll"};
    const std::vector<std::string> kept = {"bin\\mysqld.exe", "bin\\libmysql.dll", "lib\\plugin\\auth.dll", "my.ini",
                                           "notes.txt"};
    const std::vector<std::string> data = {"data\\ibdata1", "data\\kanvio\\db.opt", "data\\kanvio\\t.frm",
                                           "data\\planted.dll"};
    struct Case {
        const char* title;
        bool upgrade;
        bool packageKnown;
        bool plantedGo;
    } cases[] = {
        {"fresh install", false, true, true},
        {"upgrade: the earlier server stays", true, true, false},
        {"the package is not known", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(Host("C:\\Kanvio"));
        fs::remove_all(Host("C:\\Outside"));
        fs::remove(machine.root() + "/security.log");
        ui.records.clear();
        Package();
        for (const std::string& name : planted) machine.WriteFile(server + name, "planted " + name);
        for (const std::string& name : kept) {
            if (name != "bin\\mysqld.exe" && name != "my.ini") machine.WriteFile(server + name, "kept " + name);
        }
        for (const std::string& name : data) machine.WriteFile(server + name, "the clinic's " + name);
        win::SetFileAttributesA((server + "lib\\readonly.dll").c_str(), win::FILE_ATTRIBUTE_READONLY);
        machine.WriteFile("C:\\Outside\\inside.dll", "not the installation's");
        machine.WriteFile("C:\\Outside\\settings.ini", "[mysqld]\r\n");
        fs::create_directory_symlink(Host("C:\\Outside"), Host(server + "lib\\linked"));
        fs::create_symlink(Host("C:\\Outside\\settings.ini"), Host(server + "extra.ini"));
        fs::create_directory_symlink(Host("C:\\Outside"), Host(server + "data\\linked"));
        context.FUpgrade = c.upgrade;
        context.FCleanTarget = !c.upgrade;

        DbServiceSetup setup(context, ui);
        if (c.packageKnown) setup.UsePackageEntries(packageEntries);
        ASSERT_TRUE(setup.CreateDbService());

        for (const std::string& name : planted) EXPECT_EQ(fs::exists(Host(server + name)), !c.plantedGo) << name;
        EXPECT_EQ(fs::exists(Host(server + "bin\\plugins")), !c.plantedGo);
        for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Host(server + name))) << name;
        for (const std::string& name : data)
            EXPECT_EQ(ReadHost(Host(server + name)), "the clinic's " + name) << name;
        EXPECT_TRUE(fs::is_symlink(Host(server + "data\\linked")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Host(server + "lib\\linked"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Host(server + "extra.ini"))));
        EXPECT_EQ(ReadHost(Host("C:\\Outside\\inside.dll")), "not the installation's");
        EXPECT_TRUE(fs::exists(Host("C:\\Outside\\settings.ini")));

        // The security log: the folder first, then each entry that stays outside data\, once.
        std::istringstream log(ReadHost(machine.root() + "/security.log"));
        std::string line;
        ASSERT_TRUE(std::getline(log, line));
        EXPECT_EQ(line, "SetNamedSecurityInfo|C:\\Kanvio\\VelmoraMySQL|O:BA" + win::ServerFolderAccessText());
        std::multiset<std::string> reset;
        while (std::getline(log, line)) {
            const std::string prefix = "SetNamedSecurityInfo|" + server, suffix = "|O:BA" + win::ResetAccessText();
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            ASSERT_GT(line.size(), prefix.size() + suffix.size()) << line;
            ASSERT_EQ(line.compare(line.size() - suffix.size(), suffix.size(), suffix), 0) << line;
            reset.insert(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
        }
        std::multiset<std::string> expected = {"bin", "lib", "lib\\plugin"};
        for (const std::string& name : kept) expected.insert(name);
        if (!c.plantedGo) expected.insert(planted.begin(), planted.end());
        if (!c.plantedGo) expected.insert({"bin\\plugins", "bin\\plugins\\deep"});
        std::multiset<std::string> found;
        for (const std::string& name : reset) {
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            found.insert(lower);
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(win::GetOwnerText((server + "bin\\mysqld.exe").c_str()), "O:BA");
        EXPECT_EQ(win::GetFolderAccessText((server + "bin").c_str()), win::ResetAccessText());
        EXPECT_EQ(win::GetOwnerText((server + "data").c_str()), "");

        // The record names every removal.
        std::set<std::string> records(ui.records.begin(), ui.records.end());
        EXPECT_EQ(records.count("已删除服务器文件夹中的链接：" + server + "lib\\linked"), 1u);
        EXPECT_EQ(records.count("已删除服务器文件夹中的链接：" + server + "extra.ini"), 1u);
        for (const std::string& name : planted)
            EXPECT_EQ(records.count("已删除服务器文件夹中不属于安装包的文件：" + server + name), c.plantedGo ? 1u : 0u)
                << name;
        EXPECT_EQ(ui.records.size(), c.plantedGo ? planted.size() + 2 : 2u);
    }
}

// A server folder that is a link leads wherever its maker chose: no service is registered from
// it, nothing is changed there, and the record says why.
TEST_F(ProvisioningTest, AServerFolderThatIsALinkIsRefused) {
    machine.WriteFile("C:\\Elsewhere\\bin\\mysqld.exe", "#!/bin/sh\nexit 0\n");
    machine.WriteFile("C:\\Elsewhere\\my.ini", "[mysqld]\r\nport=3306\r\n");
    fs::create_directories(Host("C:\\Kanvio"));
    fs::create_directory_symlink(Host("C:\\Elsewhere"), Host("C:\\Kanvio\\VelmoraMySQL"));
    DbServiceSetup setup(context, ui);
    EXPECT_FALSE(setup.CreateDbService());
    EXPECT_FALSE(setup.InstallDbServiceByScript("Kanvio"));
    EXPECT_FALSE(fs::exists(machine.root() + "/security.log"));
    EXPECT_FALSE(fs::exists(Host("C:\\Elsewhere\\startmysql.bat")));
    EXPECT_EQ(FindDbService("Kanvio"), 0);
    ASSERT_FALSE(ui.records.empty());
    EXPECT_EQ(ui.records[0], "服务器文件夹是一个链接，数据库服务不会从这里安装：C:\\Kanvio\\VelmoraMySQL");
}

}  // namespace

namespace {

// A hive that cannot be read is no machine without services: whoever asks learns of the damage
// (error 1015 in the message), and nothing is written from a guess.
TEST_F(ProvisioningTest, ADamagedRegistryIsAnErrorNotAMachineWithoutServices) {
    Package();
    std::ofstream(machine.root() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc)
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\ngarbage\n";
    EXPECT_THROW(FindDbService("Kanvio"), RegistryReadError);
    EXPECT_THROW(FindFreeDbPort(), RegistryReadError);
    try {
        CheckServiceRegistry();
        ADD_FAILURE() << "no error";
    } catch (const RegistryReadError& error) {
        EXPECT_EQ(error.code(), win::ERROR_REGISTRY_CORRUPT);
        EXPECT_NE(std::string(error.what()).find("1015"), std::string::npos) << error.what();
    }
    const std::string myIni = ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini"));
    EXPECT_FALSE(DbServiceSetup(context, ui).WriteDbConfig());
    EXPECT_EQ(ReadHost(Host("C:\\Kanvio\\VelmoraMySQL\\my.ini")), myIni);

    // A machine that never had a services key is fine.
    TempMachine fresh;
    EXPECT_NO_THROW(CheckServiceRegistry());
    EXPECT_EQ(FindDbService("Kanvio"), 0);
}

// Another program's server on the port of my.ini would take the installer's connection: the
// service is not installed and started behind it.
TEST_F(ProvisioningTest, AListenerOnTheConfiguredPortStopsTheServiceStart) {
    Package();
    listening = {3306};
    EXPECT_FALSE(DbServiceSetup(context, ui).InstallDbServiceByScript("Kanvio"));
    EXPECT_FALSE(fs::exists(Host("C:\\Kanvio\\VelmoraMySQL\\startmysql.bat"))) << "nothing was run";
}

// The installation folder of a database service is the folder above its server's
// "VelmoraMySQL\bin\", whatever the letter case, with or without quotes and arguments.
TEST(ServerInstallationFolderTest, TheFolderAboveTheServersBinFolder) {
    const struct {
        std::string imagePath;
        std::string folder;
    } cases[] = {
        {"\"E:\\Old\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe\" --defaults-file=\"E:\\Old\\Kanvio\\VelmoraMySQL\\my.ini\" Kanvio",
         "E:\\Old\\Kanvio\\"},
        {"d:\\kanvio\\velmoramysql\\BIN\\mysqld.exe Kanvio", "d:\\kanvio\\"},
        {"\"D:\\诊所软件\\VelmoraMySQL\\bin\\mysqld.exe\"", "D:\\诊所软件\\"},
        {"\"C:\\Program Files\\MySQL\\bin\\mysqld.exe\" MySQL", ""},  // another product's server
        {"VelmoraMySQL\\bin\\mysqld.exe", ""},                                 // no folder of a drive
        {"\"E:\\VelmoraMySQL\\bin\\mysqld.exe\"", ""},                        // a drive root is no installation
    };
    for (const auto& c : cases) EXPECT_EQ(ServerInstallationFolder(c.imagePath), c.folder) << c.imagePath;
}

}  // namespace
