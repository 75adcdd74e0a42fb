// The support bundle made by the real programs: the demo installation (the demo package, the
// launcher carrying the installer, the product database on a real MariaDB) and a machine
// without any installation, each bundle opened with the real unzip.
#include <gtest/gtest.h>
#include <mysql.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "dbservice/db_provisioning.h"
#include "dbservice/service_functions.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "support/host_files.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo package and its launcher, made once per test program by the vendor's script.
std::string DemoLauncher() {
    static TempDir out;
    static const int made = Shell(SourceDir() + "/scripts/make-demo-package " + Quoted(BuildDir()) + " " +
                                  Quoted(out.path()) + " >" + Quoted(out.path() + "/make.log") + " 2>&1");
    EXPECT_EQ(made, 0) << ReadHostText(out.path() + "/make.log");
    return out.path() + "/KanvioSetup.exe";
}

struct Result {
    int exitCode = -1;
    std::string out, err;
};

class SupportBundle : public ::testing::Test {
public:
    void SetUp() override {
        port_ = ClaimDbPortsBelowAFreeOne(machine);
        machine.AddFixedDrive('D');
        win::ForceDirectories("C:\\Support");
    }

    // A program of the machine without a display, started in a folder of the machine.
    Result Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder = "C:\\Support") {
        std::string command = "cd " + Quoted(machine.Host(folder)) + " && env KANVIO_MACHINE_ROOT=" + Quoted(machine.root()) +
                              " DISPLAY= " + Quoted(machine.Host(program));
        for (const std::string& a : args) command += " " + Quoted(a);
        command += " >" + Quoted(work.path() + "/out.txt") + " 2>" + Quoted(work.path() + "/err.txt");
        Result r;
        r.exitCode = Shell(command);
        r.out = ReadHostText(work.path() + "/out.txt");
        r.err = ReadHostText(work.path() + "/err.txt");
        return r;
    }

    // The files of a bundle as unzip gives them: name -> content (GBK, the byte order mark of
    // the text files left out), after unzip's own integrity test.
    std::map<std::string, std::string> Unzip(const std::string& zip) {
        const std::string to = work.path() + "/unzipped-" + std::to_string(++unzipped_);
        EXPECT_EQ(Shell("unzip -tq " + Quoted(machine.Host(zip)) + " >/dev/null"), 0);
        EXPECT_EQ(Shell("unzip -q " + Quoted(machine.Host(zip)) + " -d " + Quoted(to)), 0);
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(to)) {
            if (!e.is_regular_file()) continue;
            std::string text = ReadHostText(e.path().string());
            if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = win::text::Utf8ToGbk(text.substr(3));
            files[fs::relative(e.path(), to).string()] = text;
        }
        return files;
    }

    // The first value of a query on the installed product database.
    std::string Query(const std::string& sql) {
        const int port = win::TIniFile("D:\\Kanvio\\VelmoraMySQL\\my.ini").ReadInteger("mysqld", "port", 0);
        MYSQL* c = mysql_init(nullptr);
        std::string value;
        if (mysql_real_connect(c, "127.0.0.1", "root", settings::kDbPassword, "Kanvio", port, nullptr, 0) &&
            mysql_query(c, sql.c_str()) == 0) {
            if (MYSQL_RES* result = mysql_store_result(c)) {
                if (MYSQL_ROW row = mysql_fetch_row(result)) value = row[0] ? row[0] : "NULL";
                mysql_free_result(result);
            }
        }
        mysql_close(c);
        return value;
    }

    // Every file of the registry and of the installation outside the database's own folders
    // (a running server writes there by itself).
    std::map<std::string, std::string> MachineState() {
        std::map<std::string, std::string> files;
        for (const std::string& folder : {machine.root() + "/registry", machine.Host("D:\\Kanvio")}) {
            for (const auto& e : fs::recursive_directory_iterator(folder)) {
                const std::string path = e.path().string();
                if (!e.is_regular_file() || path.find("/VelmoraMySQL/data") != std::string::npos ||
                    path.find("/VelmoraMySQL/run") != std::string::npos)
                    continue;
                files[path] = ReadHostText(path);
            }
        }
        return files;
    }

    // No password of the build in any file: the database password in plain and in the stored
    // form of conf\config.ini, and the package password.
    void ExpectNoPassword(const std::map<std::string, std::string>& files) {
        for (const auto& [name, text] : files) {
            EXPECT_EQ(text.find(settings::kDbPassword), std::string::npos) << name << "\n" << text;
            EXPECT_EQ(text.find(installer::EncodeConfigValue(settings::kDbPassword)), std::string::npos) << name;
            EXPECT_EQ(text.find(settings::kPackagePassword), std::string::npos) << name << "\n" << text;
        }
    }

    TempMachine machine;
    MachineProcessesEnder ender;
    TempDir work;
    int port_ = 0;
    int unzipped_ = 0;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The installed main program as a product build gives it: with its version block.
void GiveVersionBlock(const TempMachine& machine, const std::string& work) {
    const std::string description = work + "/kanvio_version.txt";
    // The description is UTF-8, as the build's own are.
    std::ofstream(description) << win::text::GbkToUtf8("FileVersion = 6.4.9.42907\nProductVersion = 6.4.9.42907\nTranslation = 0x0804 936\n\n"
                                  "[StringFileInfo]\nCompanyName = Velmora\nFileDescription = Kanvio诊所管家\n"
                                  "FileVersion = 6.4.9.42907\nProductName = Kanvio\nProductVersion = 6.4\n"
                                  "Comments = [WWW]\nLicense=not for the bundle\n");
    ASSERT_EQ(Shell(BuildDir() + "/tools/rescompile/attach-resources " + Quoted(machine.Host("D:\\Kanvio\\Kanvio.exe")) +
                    " --version-info " + Quoted(description)),
              0);
}

TEST_F(SupportBundle, BundleOfTheDemoInstallation) {
    const std::string launcher = "C:\\Downloads\\KanvioSetup.exe";
    win::ForceDirectories("C:\\Downloads");
    fs::copy_file(DemoLauncher(), machine.Host(launcher));
    ASSERT_EQ(Run(launcher, {"/VERYSILENT", "/NORUN"}).exitCode, 0);
    GiveVersionBlock(machine, work.path());
    ASSERT_FALSE(HasFatalFailure());
    // A clinic's administrator gave the command-line client the password too.
    win::TIniFile("D:\\Kanvio\\VelmoraMySQL\\my.ini").WriteString("client", "password", settings::kDbPassword);
    machine.WriteFile("C:\\ProgramData\\Velmora\\Kanvio\\Logs\\2027-01-04 21.30.15 install.log", "the run's lines\r\n");
    machine.WriteFile("C:\\ProgramData\\Velmora\\Kanvio\\Logs\\older\\notes.txt", "kept by hand\r\n");
    const std::map<std::string, std::string> before = MachineState();

    // A name relative to the folder the contact works in.
    const Result r = Run(launcher, {"/COLLECT=bundle.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Support bundle written: C:\\Support\\bundle.zip")) << r.out;
    std::map<std::string, std::string> files = Unzip("C:\\Support\\bundle.zip");
    std::set<std::string> names;
    for (const auto& [name, text] : files) names.insert(name);
    // Beside the planted files, the log that the install itself left in the folder.
    std::set<std::string> expected{"config.ini", "drives.txt", "logs/2027-01-04 21.30.15 install.log",
                                   "logs/older/notes.txt", "missing.txt", "my.ini", "registry.txt",
                                   "services.txt", "updatelog.log", "version.txt"};
    std::size_t runLogs = 0;
    for (const auto& entry : fs::directory_iterator(machine.Host("C:\\ProgramData\\Velmora\\Kanvio\\Logs")))
        if (entry.is_regular_file() && expected.insert("logs/" + entry.path().filename().string()).second) ++runLogs;
    EXPECT_EQ(runLogs, 1u);
    EXPECT_EQ(names, expected);
    ExpectNoPassword(files);

    // The two INI files as installed, each password value replaced.
    const std::string config = *win::ReadFileBytes("D:\\Kanvio\\conf\\config.ini");
    EXPECT_EQ(files["config.ini"], std::regex_replace(config, std::regex("\r\nPw=[^\r]+"), "\r\nPw=***"));
    EXPECT_TRUE(Has(files["config.ini"], "[System]\r\nDemo=1")) << files["config.ini"];
    const std::string myIni = *win::ReadFileBytes("D:\\Kanvio\\VelmoraMySQL\\my.ini");
    EXPECT_EQ(files["my.ini"], std::regex_replace(myIni, std::regex("password=[^\r]+"), "password=***"));
    EXPECT_EQ(files["updatelog.log"], *win::ReadFileBytes("D:\\Kanvio\\custom\\updatelog.log"));
    EXPECT_EQ(files["logs/older/notes.txt"], "kept by hand\r\n");

    EXPECT_TRUE(Has(files["registry.txt"], "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir] (32-bit view)\r\n"
                                           "rootdir (REG_SZ) = d:\\Kanvio\\\r\n"))
        << files["registry.txt"];
    EXPECT_TRUE(Has(files["registry.txt"], "DisplayName (REG_SZ) = VelmoraKanvio诊所管家\r\n")) << files["registry.txt"];
    EXPECT_TRUE(Has(files["registry.txt"], "KvoMySQL (REG_SZ) = \"d:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe\"\r\n")) << files["registry.txt"];
    EXPECT_TRUE(std::regex_search(files["services.txt"],
                                  std::regex(R"(Service Kanvio\r\n  state: running\r\n  start type: automatic\r\n  image path: .*mysqld)")))
        << files["services.txt"];
    EXPECT_TRUE(Has(files["services.txt"], "Service BackstowService\r\n  state: not registered")) << files["services.txt"];
    EXPECT_TRUE(std::regex_search(files["drives.txt"], std::regex(R"(D:\\  fixed  free [0-9.]+ GB)"))) << files["drives.txt"];
    EXPECT_TRUE(Has(files["version.txt"], "Installed main program: d:\\Kanvio\\Kanvio.exe\r\n")) << files["version.txt"];
    EXPECT_TRUE(Has(files["version.txt"], "  FileVersion = 6.4.9.42907\r\n")) << files["version.txt"];
    EXPECT_TRUE(Has(files["version.txt"], "  FileDescription = Kanvio诊所管家\r\n")) << files["version.txt"];
    EXPECT_FALSE(Has(files["version.txt"], "not for the bundle")) << files["version.txt"];
    const std::string level = Query("select max(serial_num) from sys_updatescript");
    ASSERT_NE(level, "");
    EXPECT_TRUE(Has(files["version.txt"], "Script level: " + level + " (" + Query("select count(*) from sys_updatescript") +
                                              " scripts recorded)\r\n"))
        << files["version.txt"];
    // The demo product has neither a backup nor an FTP service; everything else is there.
    EXPECT_EQ(files["missing.txt"],
              "service BackstowService: not registered\r\nservice Orlix Server: not registered\r\n");

    // Nothing changed: the registry, the installation, the running server, the temporary folder.
    EXPECT_EQ(MachineState(), before);
    EXPECT_EQ(installer::GetServiceStatusText("Kanvio"), "运行");
    char temp[win::MAX_PATH + 1] = {};
    win::GetTempPathA(sizeof temp, temp);
    for (const auto& e : fs::directory_iterator(machine.Host(temp)))
        EXPECT_EQ(e.path().filename().string().find("KanvioBundle-"), std::string::npos) << e.path();

    // The installation broken: its server stopped, its connection settings gone. The installer
    // on its own writes the bundle, each lost piece a line of missing.txt.
    ASSERT_TRUE(installer::StopServiceByName("Kanvio"));
    ASSERT_TRUE(win::DeleteFileA("D:\\Kanvio\\conf\\config.ini"));
    win::ForceDirectories("C:\\Setup");
    fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    const Result broken = Run("C:\\Setup\\Brennic.exe", {"/COLLECT=C:\\Support\\broken.zip"});
    ASSERT_EQ(broken.exitCode, 0) << broken.err;
    files = Unzip("C:\\Support\\broken.zip");
    EXPECT_EQ(files.count("config.ini"), 0u);
    EXPECT_TRUE(Has(files["missing.txt"], "config.ini: d:\\Kanvio\\conf\\config.ini does not exist\r\n")) << files["missing.txt"];
    EXPECT_TRUE(std::regex_search(files["missing.txt"],
                                  std::regex(R"(script level: the database server at 127\.0\.0\.1:[0-9]+ does not answer: )")))
        << files["missing.txt"];
    EXPECT_TRUE(Has(files["services.txt"], "Service Kanvio\r\n  state: stopped\r\n")) << files["services.txt"];
    ExpectNoPassword(files);
}

TEST_F(SupportBundle, BundleOfAMachineWithoutInstallation) {
    win::ForceDirectories("C:\\Setup");
    fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    const Result r = Run("C:\\Setup\\Brennic.exe", {"/collect=C:\\Support\\empty.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::string> files = Unzip("C:\\Support\\empty.zip");
    std::set<std::string> names;
    for (const auto& [name, text] : files) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"drives.txt", "missing.txt", "registry.txt", "services.txt", "version.txt"}));
    for (const char* piece :
         {"installation folder: no rootdir value", "logs: C:\\ProgramData\\Velmora\\Kanvio\\Logs does not exist",
          "updatelog.log, my.ini, config.ini: no installation folder",
          "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora软件\\Kanvio: not in the registry",
          "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家: not in",
          "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run: not in the registry",
          "service Kanvio: not registered", "service BackstowService: not registered", "service Orlix Server: not registered"})
        EXPECT_TRUE(Has(files.at("missing.txt"), piece)) << piece << "\n" << files.at("missing.txt");
    EXPECT_TRUE(Has(files.at("version.txt"), "Installer: C:\\Setup\\Brennic.exe\r\n  ProductName = Brennic")) << files.at("version.txt");
    EXPECT_TRUE(Has(files.at("version.txt"), "Installation folder: none found")) << files.at("version.txt");
    ExpectNoPassword(files);
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
}

// Exit code 1 with the reason, and no file, when the bundle cannot be written.
TEST_F(SupportBundle, RefusedWithoutABundle) {
    win::ForceDirectories("C:\\Setup");
    fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"/COLLECT"}, "/COLLECT needs the file to write"},
        {{"/COLLECT="}, "/COLLECT needs the file to write"},
        {{"/COLLECT=C:\\Nowhere\\b.zip"}, "the folder C:\\Nowhere does not exist"},
        {{"/COLLECT=C:\\Support"}, "C:\\Support is a folder"},
        {{"/COLLECT=b.zip", "/DIR=D:\\Kanvio"}, "/DIR=D:\\Kanvio does not go with /COLLECT"},
        {{"/COLLECT=a.zip", "/COLLECT=b.zip"}, "/COLLECT is given twice"},
    };
    for (const auto& c : cases) {
        const Result r = Run("C:\\Setup\\Brennic.exe", c.args);
        EXPECT_EQ(r.exitCode, 1) << c.reason;
        EXPECT_TRUE(Has(r.err, c.reason)) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(machine.Host("C:\\Support")));
}

}  // namespace
