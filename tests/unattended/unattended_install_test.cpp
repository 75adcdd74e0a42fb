// The installer started with switches, as a deployment tool starts it: the real Brennic program
// (and once the launcher carrying it) on a machine root with a fixed drive D:, the package made
// by the vendor tools, the product database served by a real MariaDB. One table of cases: the
// state the machine is in, the package beside the installer, the switches, the exit code and
// what the machine holds afterwards.
#include <gtest/gtest.h>
#include <mysql.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_extract.h"
#include "common/build_settings.h"
#include "platform/files.h"
#include "platform/firewall.h"
#include "platform/handles.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell_folders.h"
#include "platform/sync.h"
#include "support/host_files.h"
#include "support/machine_programs.h"
#include "support/mariadb_server.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

extern char** environ;

namespace {

// Makes missing parent folders first. The stream is closed before the permissions are set, and
// these replace the old ones: the owner may run the file, all others may only read it.
void WriteHostFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Builds a data folder with a real server: start it, create the table that will record the applied
// update scripts, stop it, copy its files. An ASSERT leaves just this function, so a caller that
// goes on needs its own check.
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
    // The server has to be down before the copy, or the files could be taken in the middle of a
    // write.
    ASSERT_TRUE(server.Stop());
    fs::copy(server.dataDir(), dataTarget, fs::copy_options::recursive);
}

void MakePackage(const std::string& work, const fs::path& data, const std::string& version,
                 const std::vector<std::pair<std::string, std::string>>& scripts, const std::string& package) {
    const fs::path product = work + "/product-" + version;
    // The product's main program records each start in run.txt beside itself.
    WriteHostFile(product / "Kanvio.exe", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/run.txt\"\n", true);
    WriteHostFile(product / "KvoMySQL.exe", "#!/bin/sh\nexit 0\n", true);
    WriteHostFile(product / "version.txt", version);
    // What makes the folder an installation: the product's connection settings.
    WriteHostFile(product / "conf/config.ini", "[Database]\r\nServer=\r\nPort=3306\r\n");
    WriteHostFile(product / "VelmoraMySQL/my.ini", "[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306\r\n");
    fs::create_directories(product / "VelmoraMySQL/bin");
    fs::copy_file(BuildDir() + "/tools/dbserver/mysqld.exe", product / "VelmoraMySQL/bin/mysqld.exe");
    fs::copy(data, product / "VelmoraMySQL/data", fs::copy_options::recursive);
    // The real removal program, as the shipped package carries it.
    fs::copy_file(BuildDir() + "/clearout/Clearout", product / "Clearout.exe");
    const fs::path sql = work + "/sql-" + version;
    for (const auto& [name, text] : scripts) WriteHostFile(sql / name, text);
    fs::create_directories(product / "WebScript");
    ASSERT_EQ(Shell(BuildDir() + "/tools/scriptstore/make-script-store '" + sql.string() + "' '" +
                    (product / "WebScript/AccessUpdate.mdb").string() + "' >/dev/null"),
              0);
    ASSERT_EQ(Shell(BuildDir() + "/tools/makepackage/make-package --quiet '" + product.string() + "' '" + package + "'"), 0);
}

// The product's packages, made on first use in this test program and kept for its other tests:
// v1 with two scripts, v2 with a third, and a v3 whose fourth script fails, so that its install
// fails after the extraction.
class Packages {
public:
    // Returns the package's path, building it on the first request. The database folder is made
    // once and shared by all versions, since preparing it takes a server start and stop.
    std::string File(const std::string& version) {
        if (files_.count(version)) return files_[version];
        const fs::path data = work_.path() + "/data";
        if (!fs::exists(data)) MakeProductData(work_.path() + "/prepare", data);
        const std::pair<std::string, std::string> s1{"0001_patient.sql", "create table patient (id int primary key, name varchar(40))"};
        const std::pair<std::string, std::string> s2{"0002_phone.sql", "alter table patient add column phone varchar(20)"};
        const std::pair<std::string, std::string> s3{"0003_visit.sql", "create table visit (id int primary key, patient int)"};
        const std::pair<std::string, std::string> s4{"0004_broken.sql", "this is no statement"};
        std::vector<std::pair<std::string, std::string>> scripts = {s1, s2};
        // So v1 carries scripts 1 and 2, v2 carries 1 to 3, and v3 carries 1 to 4, the last of
        // which is not valid SQL.
        if (version != "v1") scripts.push_back(s3);
        if (version == "v3") scripts.push_back(s4);
        const std::string file = work_.path() + "/" + version + ".dll";
        MakePackage(work_.path(), data, version, scripts, file);
        return files_[version] = file;
    }

private:
    TempDir work_;
    std::map<std::string, std::string> files_;
};

// The packages live as long as the test program; ctest runs each case in a program of its own, so
// the folder goes when the program ends (the forked children end with _exit and leave it alone).
Packages& ThePackages() {
    static Packages packages;
    return packages;
}

struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so the word
// is closed, an escaped quote added and the word reopened: it's becomes 'it'\\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class UnattendedInstall : public ::testing::Test {
public:
    void SetUp() override {
        port_ = ClaimDbPortsBelowAFreeOne(machine);
        machine.AddFixedDrive('D');
        win::ForceDirectories("C:\\Setup");
        win::ForceDirectories("C:\\Logs");
        fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    }
    // googletest calls this before it destroys the fixture, so the database server and the product
    // are ended while the machine's folder still exists.
    void TearDown() override { EndMachineProcesses(); }

    // Places the package beside the installer. The old one is removed first because copy_file
    // fails on an existing target; an empty version leaves no package at all.
    void UsePackage(const std::string& version) {
        const std::string target = machine.Host("C:\\Setup\\inst.dll");
        fs::remove(target);
        if (!version.empty()) fs::copy_file(ThePackages().File(version), target);
    }

    // The shell command that runs a program of the machine without a display.
    std::string Command(const std::string& program, const std::vector<std::string>& args, bool display) {
        // Without a display, DISPLAY is set to empty; with one, the caller's own value is
        // inherited.
        std::string command = "env KANVIO_MACHINE_ROOT=" + Quoted(machine.root()) + (display ? "" : " DISPLAY=") + " " +
                              Quoted(machine.Host(program));
        // Each argument is quoted separately, so a folder with blanks or a stray quotation mark
        // reaches the program as one argument.
        for (const std::string& a : args) command += " " + Quoted(a);
        // Both files lie outside the machine and are overwritten by the next run, so Run reads
        // them straight after the program ends.
        return command + " >" + Quoted(work.path() + "/out.txt") + " 2>" + Quoted(work.path() + "/err.txt");
    }

    Result Run(const std::vector<std::string>& args, bool display = false, const std::string& program = "C:\\Setup\\Brennic.exe") {
        Result r;
        const int status = Shell(Command(program, args, display));
        // -1 stands for an end by signal, which no expected exit code equals.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadHostText(work.path() + "/out.txt");
        r.err = ReadHostText(work.path() + "/err.txt");
        return r;
    }

    // The log as written (UTF-8 with its byte order mark), and its text as GBK like this file's
    // literals.
    std::string RawLog() { return ReadHostText(machine.Host("C:\\Logs\\setup.log")); }
    std::string Log() {
        const std::string raw = RawLog();
        // rfind with position 0 looks for the mark at the very start and nowhere else. A log
        // without it, or an empty one, passes through unshortened.
        return win::text::Utf8ToGbk(raw.substr(raw.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    }

    // What the always-on log folder holds: every run's log, with its content.
    std::map<std::string, std::string> RunLogs() {
        std::map<std::string, std::string> logs;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(machine.Host("C:\\ProgramData\\Velmora\\Kanvio\\Logs"), ec))
            logs[e.path().filename()] = ReadHostText(e.path().string());
        return logs;
    }

    // Gives "" when version.txt cannot be read, so a missing installation compares unequal to
    // every version.
    std::string InstalledVersion(const std::string& dir = "d:\\Kanvio\\") {
        auto v = win::ReadFileBytes(dir + "version.txt");
        return v ? *v : "";
    }

    // One query's first value on the installed product database ("" when it fails).
    std::string Query(const std::string& sql, const std::string& dir = "d:\\Kanvio\\") {
        // The installation must exist by now: std::stoi below throws when my.ini has no port to
        // read.
        const std::string port = win::TIniFile(dir + "VelmoraMySQL\\my.ini").ReadString("mysqld", "port", "");
        MYSQL* c = mysql_init(nullptr);
        std::string value;
        if (mysql_real_connect(c, "127.0.0.1", "root", MariaDbServer::password(), "Kanvio", std::stoi(port), nullptr, 0) &&
            mysql_query(c, sql.c_str()) == 0) {
            // A statement such as an insert yields no result set, and "ok" then tells success from
            // the empty string of a failure.
            if (MYSQL_RES* result = mysql_store_result(c)) {
                // An SQL null becomes "NULL", so that it also differs from a failed query.
                if (MYSQL_ROW row = mysql_fetch_row(result)) value = row[0] ? row[0] : "NULL";
                mysql_free_result(result);
            } else {
                value = "ok";
            }
        }
        mysql_close(c);
        return value;
    }

    // Returns the folder as it is stored, with its letter case and closing backslash, because the
    // tests compare both. "" means that the key is missing.
    std::string RegistryRootDir() {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", 0, win::KEY_READ, &key) !=
            win::ERROR_SUCCESS)
            return "";
        char data[512] = {};
        win::DWORD size = sizeof data;
        win::RegQueryValueExA(key, "rootdir", nullptr, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
        win::RegCloseKey(key);
        return data;
    }

    bool ProductStarted(const std::string& dir = "d:\\Kanvio\\") {
        // The product writes run.txt on its own and perhaps after the installer has ended, so the
        // file is waited for instead of being looked up once.
        return WaitForHostFile(machine.Host(dir + "run.txt"), 3000);
    }

    std::vector<std::string> Backups() {
        // A missing backup folder sets ec and leaves the list empty, which is the right answer for
        // "no backups".
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(machine.Host("D:\\VelmoraBack"), ec)) names.push_back(e.path().filename());
        return names;
    }

    // An installed v1 with a patient the clinic entered since.
    void InstallV1(const std::string& dir = "d:\\Kanvio\\") {
        UsePackage("v1");
        std::vector<std::string> args = {"/VERYSILENT", "/NORUN"};
        if (dir != "d:\\Kanvio\\") args.push_back("/DIR=" + dir.substr(0, dir.size() - 1));
        ASSERT_EQ(Run(args).exitCode, 0);
        // This row is the marker for the later checks: it has to survive an upgrade and be gone
        // after a fresh install. That the insert works also shows that the database service is
        // running.
        ASSERT_EQ(Query("insert into patient (id, name) values (7, 'Li Na')", dir), "ok");
    }

    // An installation whose database server hangs in its stop without reporting progress (the
    // test service program as its mysqld.exe), running.
    void InstallationWithServerThatDoesNotStop() {
        machine.WriteFile("D:\\Kanvio\\conf\\config.ini", "[Database]\r\n");
        machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio\\t.ibd", "table");
        const std::string server = InstallBuiltProgram(machine, "tools/testservice/testservice",
                                                       "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
        win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
        win::SC_HANDLE service = win::CreateServiceA(manager, "Kanvio", "Kanvio", win::SERVICE_ALL_ACCESS,
                                                     win::SERVICE_WIN32_OWN_PROCESS, win::SERVICE_AUTO_START,
                                                     win::SERVICE_ERROR_NORMAL, ("\"" + server + "\" --stop-never").c_str(),
                                                     nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr);
        EXPECT_TRUE(win::StartServiceA(service, 0, nullptr));
        win::CloseServiceHandle(service);
        win::CloseServiceHandle(manager);
    }

    // Every file below D:\ with its content.
    std::map<std::string, std::string> DriveD() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(machine.Host("D:\\")))
            if (e.is_regular_file()) files[e.path().string()] = ReadHostText(e.path().string());
        return files;
    }

    // The installed v1 on E:\Old\Kanvio\ whose folder value the registry has lost: only its
    // database service tells where it is.
    void InstallV1Elsewhere() {
        // The drive has to exist before anything can be installed on it.
        machine.AddFixedDrive('E');
        InstallV1(kElsewhere);
        // Deleting the whole key takes the folder value with it, while the service and the files
        // stay.
        ASSERT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir"), win::ERROR_SUCCESS);
    }

    // The files of the smart backup archive (opened with the package password).
    std::map<std::string, std::string> ArchiveFiles(const std::string& archive) {
        // A new folder for each call, so files of an earlier archive cannot show up in the result.
        const std::string to = "C:\\restored" + std::to_string(++restored_);
        archive::ExtractOptions options;
        options.password = settings::kPackagePassword;
        archive::ExtractArchive(archive, to, options);
        std::map<std::string, std::string> files;
        // The keys are paths relative to the archive's root, so a test can compare the whole map
        // and notice extra files as well as missing ones.
        for (const auto& e : fs::recursive_directory_iterator(machine.Host(to)))
            if (e.is_regular_file()) files[fs::relative(e.path(), machine.Host(to)).string()] = ReadHostText(e.path().string());
        return files;
    }

    // The closing backslash is needed: InstallV1 cuts one character off, the methods append file
    // names to it, and the registry value is compared with it.
    static constexpr const char* kElsewhere = "E:\\Old\\Kanvio\\";

    TempMachine machine;
    MachineProcessesEnder ender;
    TempDir work;
    std::map<std::string, std::string> driveBefore;  // drive D: as the run found it
    int port_ = 0;
    int restored_ = 0;
};

enum class Before {
    Nothing,
    ForeignFiles,
    InstalledV1,
    InstalledV1Elsewhere,
    InstalledV1DiskFull,
    ServerThatDoesNotStop,
    FileAtFolder
};

// One row of the table. The test body checks the exit code for every row, so check looks just at
// what is particular to the row.
struct Case {
    const char* name;
    Before before;
    const char* package;  // "" for none
    std::vector<std::string> args;
    int exitCode;
    std::function<void(UnattendedInstall&, const Result&)> check;
};

// googletest finds this by the type's namespace and prints the case's name in place of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The path is the one RawLog reads. Rows without this switch have an empty Log().
const char kLog[] = "/LOG=C:\\Logs\\setup.log";

const Case kCases[] = {
    {"VerySilentFreshInstall", Before::Nothing, "v1", {"/VERYSILENT", kLog}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(), "v1");
         // One record for each of v1's two scripts.
         EXPECT_EQ(t.Query("select count(*) from sys_updatescript"), "2");
         EXPECT_EQ(t.RegistryRootDir(), "d:\\Kanvio\\");
         // Without /NORUN the installer starts the product at the end.
         EXPECT_TRUE(t.ProductStarted());
         EXPECT_TRUE(t.Backups().empty());
     }},
    {"SilentShowsTheProgressOnly", Before::Nothing, "v1", {"/SILENT", "/SUPPRESSMSGBOXES", kLog}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(), "v1");
         EXPECT_NE(t.Log().find("Outcome: installed version 6.4.9.42907 into d:\\Kanvio\\ (new installation)"), std::string::npos)
             << t.Log();
     }},
    {"DirWithBlanksAndNoRun", Before::Nothing, "v1", {"/verysilent", "/DIR=D:\\Clinic Apps\\Kanvio", "/NORUN"}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion("D:\\Clinic Apps\\Kanvio\\"), "v1");
         // /DIR came without a closing backslash, yet the stored value has one. This row also
         // writes its first switch in lower case, so switches are matched without regard to case.
         EXPECT_EQ(t.RegistryRootDir(), "D:\\Clinic Apps\\Kanvio\\");
         EXPECT_FALSE(t.ProductStarted("D:\\Clinic Apps\\Kanvio\\"));
         EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
     }},
    {"ForeignFolderDeclinedByDefault", Before::ForeignFiles, "v1", {"/VERYSILENT", kLog}, 2,
     [](UnattendedInstall& t, const Result&) {
         // With no one to ask, the question about a folder with foreign files gets its cautious
         // answer: exit code 2 and the file untouched.
         EXPECT_EQ(*win::ReadFileBytes("D:\\Kanvio\\notes.txt"), "mine");
         EXPECT_FALSE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
         EXPECT_NE(t.Log().find("-> Answer: no"), std::string::npos) << t.Log();
     }},
    {"ForeignFolderWithContinue", Before::ForeignFiles, "v1", {"/VERYSILENT", "/CONTINUE=yes", "/NORUN", kLog}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(), "v1");
         EXPECT_FALSE(win::FileExists("D:\\Kanvio\\notes.txt"));  // a clean target is emptied, after its backup
         // An ASSERT, since the next line reads the first element.
         ASSERT_EQ(t.Backups().size(), 1u);
         const std::string archive = "d:\\VelmoraBack\\" + t.Backups()[0];
         // The map is compared as a whole, so the archive must hold the old file and nothing else.
         EXPECT_EQ(t.ArchiveFiles(archive), (std::map<std::string, std::string>{{"notes.txt", "mine"}}));
         EXPECT_NE(t.Log().find("Smart backup of the old folder: " + archive), std::string::npos) << t.Log();
     }},
    {"SilentUpgradeKeepsTheDatabase", Before::InstalledV1, "v2", {"/VERYSILENT", kLog}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(), "v2");
         EXPECT_EQ(t.Query("select name from patient where id = 7"), "Li Na");
         // Query would give "" if the table did not exist, so "0" proves that v2's third script
         // has created it.
         EXPECT_EQ(t.Query("select count(*) from visit"), "0");  // the newer script applied
         EXPECT_EQ(t.Backups().size(), 1u);
         EXPECT_NE(t.Log().find("(upgrade: the database was kept)"), std::string::npos) << t.Log();
     }},
    {"FreshInstallWithoutFreshIsRefused", Before::InstalledV1, "v2", {"/VERYSILENT", "/UPGRADE=no", kLog}, 2,
     [](UnattendedInstall& t, const Result&) {
         // Asking for a fresh install over existing data is not enough by itself; without /FRESH
         // the run stops before it makes a backup or replaces a file.
         EXPECT_EQ(t.InstalledVersion(), "v1");
         EXPECT_EQ(t.Query("select name from patient where id = 7"), "Li Na");  // the service still runs
         EXPECT_TRUE(t.Backups().empty());
         EXPECT_NE(t.Log().find("needs /FRESH"), std::string::npos) << t.Log();
     }},
    {"FreshInstallConfirmed", Before::InstalledV1, "v2", {"/VERYSILENT", "/UPGRADE=no", "/FRESH", "/NORUN"}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(), "v2");
         // "0" and not "": the patient table exists again, made by the new package's scripts, but
         // the marker row is gone.
         EXPECT_EQ(t.Query("select count(*) from patient"), "0");  // the old database was replaced
         EXPECT_EQ(t.Backups().size(), 1u);
     }},
    {"FailureAfterExtractionIsUndone", Before::InstalledV1, "v3", {"/VERYSILENT", "/ROLLBACK=yes", kLog}, 4,
     [](UnattendedInstall& t, const Result&) {
         // The fourth script of v3 fails when the new files are already in place, so reading v1
         // here means they were put back.
         EXPECT_EQ(t.InstalledVersion(), "v1");
         // The search stops after the build number, because the rest of the archive's name differs
         // from run to run.
         EXPECT_NE(t.Log().find("Undo: ran; d:\\Kanvio\\ was restored from the smart backup d:\\VelmoraBack\\Kanvio-42907-"),
                   std::string::npos)
             << t.Log();
     }},
    {"FailureWithoutUndo", Before::InstalledV1, "v3", {"/VERYSILENT", "/ROLLBACK=no", kLog}, 4,
     [](UnattendedInstall& t, const Result&) {
         // With the undo declined the failed installation stays as it is, new files included. The
         // exit code is 4 either way.
         EXPECT_EQ(t.InstalledVersion(), "v3");
         EXPECT_NE(t.Log().find("Undo: declined"), std::string::npos) << t.Log();
     }},
    // The installation whose folder value is lost is found through its database service: the
    // default folder is its folder, and it is upgraded there.
    {"InstallationElsewhereIsTheDefault", Before::InstalledV1Elsewhere, "v2", {"/VERYSILENT", "/NORUN", kLog}, 0,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_EQ(t.InstalledVersion(UnattendedInstall::kElsewhere), "v2");
         EXPECT_EQ(t.Query("select name from patient where id = 7", UnattendedInstall::kElsewhere), "Li Na");
         EXPECT_EQ(t.Query("select count(*) from visit", UnattendedInstall::kElsewhere), "0");
         EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
         // The upgrade also writes back the folder value that the set-up had deleted.
         EXPECT_EQ(t.RegistryRootDir(), UnattendedInstall::kElsewhere);
     }},
    {"DirNamingTheInstallationElsewhere", Before::InstalledV1Elsewhere, "v2",
     {"/VERYSILENT", "/NORUN", "/DIR=e:\\old\\kanvio"}, 0,
     [](UnattendedInstall& t, const Result&) {
         // The folder is given in lower case and without its closing backslash, and still has to
         // be recognized as the installation in E:\\Old\\Kanvio\\.
         EXPECT_EQ(t.InstalledVersion(UnattendedInstall::kElsewhere), "v2");
         EXPECT_EQ(t.Query("select name from patient where id = 7", UnattendedInstall::kElsewhere), "Li Na");
     }},
    {"AnotherFolderWhileTheServiceBelongsElsewhere", Before::InstalledV1Elsewhere, "v2",
     {"/VERYSILENT", "/DIR=D:\\Kanvio", kLog}, 2,
     [](UnattendedInstall& t, const Result&) {
         // One database service cannot belong to two folders, so the run is refused and the
         // message names the switch that would upgrade the existing one.
         EXPECT_NE(t.Log().find("belongs to the installation in E:\\Old\\Kanvio\\ (/DIR=\"E:\\Old\\Kanvio\" upgrades it"),
                   std::string::npos)
             << t.Log();
         EXPECT_EQ(t.InstalledVersion(UnattendedInstall::kElsewhere), "v1");
         EXPECT_EQ(t.Query("select name from patient where id = 7", UnattendedInstall::kElsewhere), "Li Na");
         EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
         EXPECT_TRUE(t.Backups().empty());
     }},
    {"TooLittleFreeSpace", Before::InstalledV1DiskFull, "v2", {"/VERYSILENT", kLog}, 3,
     [](UnattendedInstall& t, const Result&) {
         // The test body leaves 4096 bytes free on D:, about 0.004 MB, which prints as 0.0. The
         // literal is GBK, as is the text Log() returns.
         EXPECT_NE(t.Log().find("磁盘空间不足：D: 盘可用 0.0 MB"), std::string::npos) << t.Log();
         EXPECT_EQ(t.InstalledVersion(), "v1");
         EXPECT_EQ(t.Query("select name from patient where id = 7"), "Li Na");
         EXPECT_TRUE(t.Backups().empty());
     }},
    // The run waits the fifteen seconds for a server that reports no progress, then ends before
    // the backup: nothing backed up, extracted or deleted, the server left as it is.
    {"DatabaseServerThatDoesNotStop", Before::ServerThatDoesNotStop, "v1", {"/VERYSILENT", kLog}, 3,
     [](UnattendedInstall& t, const Result&) {
         EXPECT_NE(t.Log().find("Outcome: failed before the backup: a product service did not stop; nothing was backed "
                                "up or changed"),
                   std::string::npos)
             << t.Log();
         EXPECT_NE(t.Log().find("数据库服务（Kanvio）未能停止"), std::string::npos) << t.Log();
         EXPECT_EQ(t.DriveD(), t.driveBefore);
         EXPECT_TRUE(t.Backups().empty());
         EXPECT_FALSE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
     }},
    {"MissingPackage", Before::Nothing, "", {"/VERYSILENT", kLog}, 3,
     [](UnattendedInstall& t, const Result&) {
         // UsePackage("") has left no inst.dll, and the log must name the path that was looked
         // for.
         EXPECT_NE(t.Log().find("the package C:\\Setup\\inst.dll is missing"), std::string::npos) << t.Log();
     }},
    {"MalformedSwitch", Before::InstalledV1, "v2", {"/VERYSILENT", "/UPGRADE=maybe", kLog}, 1,
     [](UnattendedInstall& t, const Result& r) {
         EXPECT_NE(r.err.find("/UPGRADE=maybe: the value must be yes or no"), std::string::npos) << r.err;
         // The log switch stands after the malformed one and is still honoured, so the refusal
         // reaches both the error stream and the log.
         EXPECT_NE(t.Log().find("Refused: /UPGRADE=maybe: the value must be yes or no"), std::string::npos) << t.Log();
         EXPECT_EQ(t.InstalledVersion(), "v1");
         EXPECT_TRUE(t.Backups().empty());
     }},
    {"UnknownSwitch", Before::Nothing, "v1", {"/VERYSILENT", "/QUIET"}, 1,
     [](UnattendedInstall&, const Result& r) {
         // This row passes no /LOG, so the reason can be read from the error stream alone.
         EXPECT_NE(r.err.find("/QUIET is not a switch of this installer"), std::string::npos) << r.err;
         EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
     }},
    {"DirNamingAFileRefused", Before::FileAtFolder, "v1", {"/VERYSILENT", "/DIR=D:\\Clinic\\Kanvio", kLog}, 1,
     [](UnattendedInstall& t, const Result& r) {
         EXPECT_NE(r.err.find("this is a file, not a folder"), std::string::npos) << r.err;
         EXPECT_NE(t.Log().find("Refused: /DIR=D:\\Clinic\\Kanvio\\: this is a file"), std::string::npos) << t.Log();
         EXPECT_EQ(*win::ReadFileBytes("D:\\Clinic\\Kanvio"), "a file");
         EXPECT_EQ(t.RegistryRootDir(), "");
     }},
    {"DriveRootRefused", Before::Nothing, "v1", {"/VERYSILENT", "/DIR=D:\\"}, 1,
     [](UnattendedInstall&, const Result& r) { EXPECT_NE(r.err.find("drive root"), std::string::npos) << r.err; }},
    {"QuotedFolderWithTrailingBackslash", Before::Nothing, "v1", {"/VERYSILENT", "/DIR=D:\\Kanvio\" /NORUN"}, 1,
     [](UnattendedInstall&, const Result& r) {
         // The odd argument is what the Windows command-line rules make of /DIR="D:\\Kanvio\\"
         // /NORUN: the backslash before the closing quote turns it into a literal one, and the
         // next switch is swallowed into the folder's name.
         EXPECT_NE(r.err.find("no quotation mark"), std::string::npos) << r.err;
     }},
    {"Help", Before::Nothing, "v1", {"/?"}, 0,
     [](UnattendedInstall&, const Result& r) {
         // Help goes to the standard output and ends with 0; the two codes searched for are those
         // that the cancellation and two-installer tests below expect.
         EXPECT_NE(r.out.find("/VERYSILENT"), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("5  cancelled during the run"), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("6  another installation is running"), std::string::npos) << r.out;
         EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
     }},
};

// Joins the fixture with the table row as its parameter, so the plain tests below can use the same
// fixture without one.
class UnattendedCases : public UnattendedInstall, public ::testing::WithParamInterface<Case> {};

TEST_P(UnattendedCases, ExitCodeAndMachine) {
    const Case& c = GetParam();
    if (c.args[0] == "/SILENT" && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "/SILENT shows a window: needs a display";
    if (c.before == Before::InstalledV1 || c.before == Before::InstalledV1DiskFull) InstallV1();
    if (c.before == Before::InstalledV1DiskFull) machine.AddFixedDrive('D', 4096);
    if (c.before == Before::InstalledV1Elsewhere) InstallV1Elsewhere();
    ASSERT_FALSE(HasFatalFailure());
    if (c.before == Before::ForeignFiles) machine.WriteFile("D:\\Kanvio\\notes.txt", "mine");
    if (c.before == Before::FileAtFolder) machine.WriteFile("D:\\Clinic\\Kanvio", "a file");
    if (c.before == Before::ServerThatDoesNotStop) InstallationWithServerThatDoesNotStop();
    ASSERT_FALSE(HasFatalFailure());
    driveBefore = DriveD();
    UsePackage(c.package);
    const Result r = Run(c.args, c.args[0] == "/SILENT");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << Log();
    const std::string log = Log();
    if (!log.empty()) {
        EXPECT_NE(log.find("Exit code: " + std::to_string(c.exitCode) + "\r\n"), std::string::npos) << log;
    }
    // Every run but the help's leaves its own log, the same lines as the /LOG= file, and no log
    // holds a password.
    const std::map<std::string, std::string> runLogs = RunLogs();
    if (c.args[0] != "/?") {
        bool found = false;
        for (const auto& [name, text] : runLogs)
            found = found || (log.empty() ? text.find("Exit code: " + std::to_string(c.exitCode)) != std::string::npos
                                          : text == RawLog());
        EXPECT_TRUE(found) << runLogs.size() << " logs, none of this run";
    }
    for (const auto& [name, text] : runLogs) {
        EXPECT_EQ(text.find(settings::kDbPassword), std::string::npos) << name << "\n" << text;
        EXPECT_EQ(text.find(settings::kPackagePassword), std::string::npos) << name << "\n" << text;
    }
    c.check(*this, r);
}

// The rows' names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Switches, UnattendedCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The log of one whole run: UTF-8 with a byte order mark, every line time-stamped, the status
// texts, the outcome and the exit code, and no password.
TEST_F(UnattendedInstall, LogOfAFullRun) {
    UsePackage("v1");
    ASSERT_EQ(Run({"/VERYSILENT", "/NORUN", kLog}).exitCode, 0);
    // Checked on the raw bytes, because Log() accepts a file without the mark and would hide its
    // absence.
    ASSERT_EQ(RawLog().substr(0, 3), "\xEF\xBB\xBF");
    const std::string log = Log();
    std::istringstream in(log);
    std::vector<std::string> lines;
    // getline drops the line feed and keeps the carriage return, so the pattern ends with one; a
    // line with a bare line feed would not match.
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .+\r)");
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        // The stamp takes 23 characters and the blank after it one, so the text starts at 24.
        // Taking size - 25 characters leaves out those 24 and the carriage return at the end.
        lines.push_back(line.substr(24, line.size() - 25));
    }
    // The checks below index the first three lines and count back from the last, so a short log
    // has to stop the test here.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Command line: Brennic /VERYSILENT /NORUN /LOG=C:\\Logs\\setup.log");
    EXPECT_EQ(lines[1], "Installer version 6.4.9.42907 (build 42907), product Kanvio");
    EXPECT_EQ(lines[2], "Installation folder: d:\\Kanvio\\");
    // Each status text must occur somewhere after the stamp; their order is not checked.
    for (const char* status : {"Status: 停止数据库服务", "Status: 正在进行程序安装...", "Status: 正在初始化启动程序.."})
        EXPECT_NE(std::find(lines.begin(), lines.end(), status), lines.end()) << status;
    EXPECT_EQ(lines[lines.size() - 2], "Outcome: installed version 6.4.9.42907 into d:\\Kanvio\\ (new installation)");
    EXPECT_EQ(lines.back(), "Exit code: 0");
    EXPECT_EQ(log.find(settings::kDbPassword), std::string::npos);
    // The package password is searched for with an equals sign before it, so the same word
    // elsewhere in the log does not fail the test.
    EXPECT_EQ(log.find(std::string("=") + settings::kPackagePassword), std::string::npos);
}

// A termination request during the run ends it at the next pending-events call, with 5.
TEST_F(UnattendedInstall, CancelledDuringTheRun) {
    UsePackage("v1");
    // Started by hand and not through Run, which would wait for the end and leave no moment to
    // send the signal.
    const pid_t pid = fork();
    if (pid == 0) {
        // exec: the installer replaces the shell, so that the signal reaches it.
        const std::string command = "exec " + Command("C:\\Setup\\Brennic.exe", {"/VERYSILENT", kLog}, false);
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    // The log names the folder just before the run ends the product's programs, which takes
    // more than a second of pauses.
    for (int i = 0; i < 500 && Log().find("Installation folder") == std::string::npos; ++i) usleep(10000);
    ASSERT_NE(Log().find("Installation folder"), std::string::npos);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // 5 also shows that the installer handled the signal itself: a process ended by SIGTERM has no
    // exit status and would give -1 here.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 5) << Log();
    EXPECT_NE(Log().find("Outcome: cancelled during the run"), std::string::npos) << Log();
    // The cancellation came before the extraction, so none of the product's files may be there.
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
}

// Two installers started together, ten times over what the pair before left: exactly one
// installs (or upgrades), the other ends at once with 6 and changes nothing, not even what it
// would log of a run.
TEST_F(UnattendedInstall, TwoInstallersAtOnce) {
    UsePackage("v1");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // From the second round on, the winner upgrades and adds a backup, so the count is
        // compared with the one before the round.
        const std::size_t backupsBefore = Backups().size();
        // Logs of the round before would otherwise satisfy the checks on the loser's log.
        for (const char* log : {"C:\\Logs\\a.log", "C:\\Logs\\b.log"}) fs::remove(machine.Host(log));
        std::vector<pid_t> pids;
        // Both are started before either is waited for, so that they really compete. They share
        // out.txt and err.txt, so what each one did is read from its own log.
        for (const char* log : {"/LOG=C:\\Logs\\a.log", "/LOG=C:\\Logs\\b.log"}) {
            const std::string command = "exec " + Command("C:\\Setup\\Brennic.exe", {"/VERYSILENT", "/NORUN", log}, false);
            const pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
                _exit(127);
            }
            pids.push_back(pid);
        }
        std::vector<int> codes;
        // Waiting in the order of starting keeps codes[0] with a.log and codes[1] with b.log,
        // which the choice of the loser's log relies on.
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        // A multiset ignores the order, since either of the two may win.
        ASSERT_EQ(std::multiset<int>(codes.begin(), codes.end()), (std::multiset<int>{0, 6}));
        const std::string loser = win::text::Utf8ToGbk(ReadHostText(machine.Host(codes[0] == 6 ? "C:\\Logs\\a.log" : "C:\\Logs\\b.log")));
        EXPECT_NE(loser.find("Outcome: another installation is running on this machine; nothing was changed"), std::string::npos)
            << loser;
        EXPECT_EQ(loser.find("Status:"), std::string::npos) << loser;
        EXPECT_EQ(InstalledVersion(), "v1");
        // Still 2 after nine upgrades with the same package: a script that is already recorded is
        // not recorded again.
        EXPECT_EQ(Query("select count(*) from sys_updatescript"), "2");
        // The first round installs into an empty machine and has nothing to back up; each of the
        // other nine adds one archive.
        EXPECT_EQ(Backups().size(), backupsBefore + (round == 0 ? 0 : 1));
    }
}

// Build settings that cannot be read (inst.ini cannot be written beside the installer) fail
// the start-up with 1.
TEST_F(UnattendedInstall, StartupFailure) {
    UsePackage("v1");
    // A folder with the file's name stands in its place, so no file inst.ini can be created there.
    win::ForceDirectories("C:\\Setup\\inst.ini");
    const Result r = Run({"/VERYSILENT", kLog});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Log().find("Start-up failed"), std::string::npos) << Log();
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
}

// /WHATIF: the plan that the run would carry out, on standard output and in the log, the exit
// code the run would end with before its first change, and the machine root byte for byte as it
// was (the log, which the switch asks for, aside). One table of machines.
enum class Machine { Fresh, InstalledV1, ForeignFiles, InstalledV1DiskFull, InstalledV1Elsewhere, InstallerRunning };

struct WhatIfCase {
    const char* name;
    Machine machine;
    std::vector<std::string> args;
    int exitCode;
    // Items of the report, each the start of one of its lines; "<port>" stands for the port the
    // fixture left free, "<registered>" for the port of the installed my.ini.
    std::vector<std::string> items;
};

void PrintTo(const WhatIfCase& c, std::ostream* os) { *os << c.name; }

const WhatIfCase kWhatIfCases[] = {
    {"FreshMachine", Machine::Fresh, {"/WHATIF", kLog}, 0,
     {"Installation folder: d:\\Kanvio\\ (the default folder of the install drive)",
      "Kind of run: new installation (the folder is empty or missing)",
      "Programs ended: Kanvio.exe; Backstow.exe; KvoMySQL.exe; Tablewright.exe; VelmoraInst.exe; KvoWeChat.exe",
      "Services: Kanvio (无法找到(Kanvio)服务) stopped and removed; BackstowService",
      "Smart backup: none, the folder holds nothing to back up", "Extraction: ", "Free-space check: passes",
      "Database service Kanvio: not registered", "Database port: <port> (the lowest free one",
      "Script level: cannot be known without changing anything: the database server does not run",
      "Shortcut: C:\\Users\\Public\\Desktop\\VelmoraKanvio.lnk -> d:\\Kanvio\\Kanvio.exe",
      "Firewall exception: VelmoraKanvio数据库服务 = d:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe",
      "Registry value: HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\KvoMySQL = \"d:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe\"",
      "Registry value: HKLM\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir\\rootdir = d:\\Kanvio\\",
      "Outcome: the run would go on and make these changes"}},
    {"Upgrade", Machine::InstalledV1, {"/WHATIF", kLog}, 0,
     {"Installation folder: d:\\Kanvio\\ (the registered folder of the installation)",
      "Kind of run: upgrade of the installation, the database is kept", "Services: Kanvio (运行) stopped; ",
      "Smart backup: ", "Database service Kanvio: registered, running, port <registered> in my.ini",
      "Database port: <registered> (kept by the upgrade)", "Free-space check: passes",
      "Script level: 2 in the database; the scripts that would run are those above it",
      "Outcome: the run would go on"}},
    {"FreshInstallNeedsFresh", Machine::InstalledV1, {"/WHATIF", "/UPGRADE=no", kLog}, 2,
     {"Refused (exit code 2): /UPGRADE=no deletes the database of the existing installation and needs /FRESH",
      "Outcome: the run would end before any change"}},
    {"ForeignFolder", Machine::ForeignFiles, {"/WHATIF", kLog}, 2,
     {"Kind of run: into a folder of other files (no installation); /CONTINUE=yes would back them up",
      "Refused (exit code 2): the folder d:\\Kanvio\\ is not empty and holds no installation",
      "Smart backup: 0.0 MB of d:\\Kanvio\\ into d:\\VelmoraBack\\ ("}},
    {"ForeignFolderWithContinue", Machine::ForeignFiles, {"/WHATIF", "/CONTINUE=yes", kLog}, 0,
     {"Kind of run: into a folder of other files (/CONTINUE=yes): they are backed up", "Services: Kanvio (无法找到(Kanvio)服务) stopped and removed"}},
    {"TooLittleFreeSpace", Machine::InstalledV1DiskFull, {"/WHATIF", kLog}, 3,
     {"Free-space check: fails: 磁盘空间不足：D: 盘可用 0.0 MB",
      "Refused (exit code 3): a drive has too little free space"}},
    {"ServiceOfAnInstallationElsewhere", Machine::InstalledV1Elsewhere, {"/WHATIF", "/DIR=D:\\Kanvio", kLog}, 2,
     {"Installation folder: D:\\Kanvio\\ (given by /DIR)",
      "Refused (exit code 2): the product's database service belongs to the installation in E:\\Old\\Kanvio\\ "
      "(/DIR=\"E:\\Old\\Kanvio\" upgrades it there)"}},
    {"TheServiceFindsTheFolder", Machine::InstalledV1Elsewhere, {"/WHATIF", kLog}, 0,
     {"Installation folder: E:\\Old\\Kanvio\\ (the folder of the product's database service)",
      "Kind of run: upgrade of the installation, the database is kept"}},
    {"RunningInstall", Machine::InstallerRunning, {"/WHATIF", kLog}, 6, {}},
};

// Files in the folders that a running database server writes by itself.
bool ServerWritten(const std::string& path) {
    if (path.ends_with("/")) return false;
    return path.find("/VelmoraMySQL/data/") != std::string::npos || path.find("/VelmoraMySQL/run/") != std::string::npos;
}

// The machine root as a what-if must leave it, apart from the /LOG file (`log`, a host path) it
// was asked to write and from what the machine's programs do by themselves: the stand-in's
// record of each program's own DLL search order (on Windows a setting of the process), and the
// files a running database server writes in its data and run folders (its rows are compared
// instead). Its error log gains lines from outside the run, too: a parallel test's installer
// that probes the port for a free one leaves an "Aborted connection" warning there.
std::map<std::string, std::string> ComparableMachine(const std::string& root, const std::string& log) {
    std::map<std::string, std::string> tree = SnapshotTree(root);
    if (!log.empty()) tree.erase(fs::relative(log, root).string());
    for (auto it = tree.begin(); it != tree.end();)
        it = ServerWritten(it->first) ? tree.erase(it) : std::next(it);
    if (tree.count("security.log")) {
        std::istringstream lines(tree["security.log"]);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("SetDefaultDllDirectories|", 0) != 0) kept += line + "\n";
        tree["security.log"] = kept;
        if (kept.empty()) tree.erase("security.log");
    }
    return tree;
}

class WhatIfCases : public UnattendedInstall, public ::testing::WithParamInterface<WhatIfCase> {};

TEST_P(WhatIfCases, ReportExitCodeAndNothingChanged) {
    const WhatIfCase& c = GetParam();
    if (c.machine == Machine::InstalledV1 || c.machine == Machine::InstalledV1DiskFull) InstallV1();
    if (c.machine == Machine::InstalledV1Elsewhere) InstallV1Elsewhere();
    ASSERT_FALSE(HasFatalFailure());
    if (c.machine == Machine::InstalledV1DiskFull) machine.AddFixedDrive('D', 4096);
    if (c.machine == Machine::ForeignFiles) machine.WriteFile("D:\\Kanvio\\notes.txt", "mine");
    win::HANDLE running = nullptr;
    if (c.machine == Machine::InstallerRunning) running = win::CreateMutexA(nullptr, win::FALSE, "Global\\VelmoraKanvioSetup");
    UsePackage("v2");
    const std::string dir = c.machine == Machine::InstalledV1Elsewhere ? std::string(kElsewhere) : "d:\\Kanvio\\";
    const std::string registered = win::TIniFile(dir + "VelmoraMySQL\\my.ini").ReadString("mysqld", "port", "");
    const std::string log = machine.Host("C:\\Logs\\setup.log");
    fs::remove(log);
    const std::map<std::string, std::string> before = ComparableMachine(machine.root(), {});

    const std::string rows = "select concat(count(*), max(serial_num)) from sys_updatescript";
    const auto rowsNow = [&] {
        return registered.empty() ? std::string() : Query(rows, dir) + "|" + Query("select name from patient where id = 7", dir);
    };
    const std::string rowsBefore = rowsNow();

    const Result r = Run(c.args);
    if (running != nullptr) win::CloseHandle(running);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
    const std::string out = win::text::Utf8ToGbk(r.out);
    for (std::string item : c.items) {
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"<port>", std::to_string(port_)},
                                          {"<registered>", registered}})
            if (const std::size_t at = item.find(name); at != std::string::npos) item.replace(at, name.size(), value);
        EXPECT_NE(out.find("\n" + item), std::string::npos) << item << "\n" << out;
        EXPECT_NE(Log().find(" " + item), std::string::npos) << item;
    }
    EXPECT_NE(Log().find("Exit code: " + std::to_string(c.exitCode) + "\r\n"), std::string::npos) << Log();

    const std::map<std::string, std::string> after = ComparableMachine(machine.root(), log);
    std::vector<std::string> changed;  // added, removed or changed entries
    for (const auto& [path, content] : after)
        if (!before.count(path) || before.at(path) != content)
            changed.push_back(path + (before.count(path) && content.rfind(before.at(path), 0) == 0
                                          ? " (gained: " + content.substr(before.at(path).size()) + ")"
                                          : ""));
    for (const auto& [path, content] : before)
        if (!after.count(path)) changed.push_back(path + " (removed)");
    EXPECT_EQ(changed, std::vector<std::string>{});
    EXPECT_EQ(rowsNow(), rowsBefore);
}

INSTANTIATE_TEST_SUITE_P(WhatIf, WhatIfCases, ::testing::ValuesIn(kWhatIfCases),
                         [](const ::testing::TestParamInfo<WhatIfCase>& info) { return std::string(info.param.name); });

// The launcher hands its command line on, waits for a silent install and ends with its code.
TEST_F(UnattendedInstall, LauncherPassesItsSwitchesAndReturnsTheExitCode) {
    const std::string launcher = "C:\\Downloads\\KanvioSetup.exe";
    win::ForceDirectories("C:\\Downloads");
    ASSERT_EQ(Shell(BuildDir() + "/tools/makelauncher/make-launcher --launcher " + BuildDir() + "/launcher/Pellago " +
                    BuildDir() + "/installer/app/Brennic " + ThePackages().File("v1") + " " +
                    Quoted(machine.Host(launcher)) + " >/dev/null"),
              0);
    Result r = Run({"/VERYSILENT", "/UPGRADE=maybe"}, false, launcher);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("/UPGRADE=maybe"), std::string::npos) << r.err;
    // The plan comes through the launcher to its standard output, and the launcher ends with its code.
    r = Run({"/WHATIF", "/DIR=D:\\Clinic Apps\\Kanvio"}, false, launcher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(win::text::Utf8ToGbk(r.out).find("\nKind of run: new installation"), std::string::npos) << r.out;
    EXPECT_FALSE(win::DirectoryExists("D:\\Clinic Apps"));
    r = Run({"/VERYSILENT", "/DIR=D:\\Clinic Apps\\Kanvio", "/NORUN", kLog}, false, launcher);
    EXPECT_EQ(r.exitCode, 0) << r.err << Log();
    EXPECT_EQ(InstalledVersion("D:\\Clinic Apps\\Kanvio\\"), "v1");
    EXPECT_NE(Log().find("Command line: Brennic /VERYSILENT /DIR=D:\\Clinic Apps\\Kanvio /NORUN"), std::string::npos) << Log();
}

}  // namespace

// The removal program of the installation, run as Windows' list of programs and the
// deployment tools run it: from the installation folder, which it empties through a copy of
// itself outside.
class Removal : public UnattendedInstall {
public:
    static constexpr const char* kClearout = "D:\\Kanvio\\Clearout.exe";
    static constexpr const char* kClinicFile = "D:\\Kanvio\\Pictures\\scan-0001.jpg";

    // An installed v1 with a patient and a file of the clinic's.
    void InstallWithClinicData() {
        InstallV1();
        machine.WriteFile(kClinicFile, "a patient's X-ray");
    }

    // The shell starts the extracted program from the host side, which wants it executable (the
    // stand-in's own process calls do not).
    Result Remove(const std::vector<std::string>& args) {
        fs::permissions(machine.Host(kClearout), fs::perms::owner_exec, fs::perm_options::add);
        return Run(args, false, kClearout);
    }

    static bool KeyExists(const std::string& key) {
        win::HKEY handle = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &handle) != win::ERROR_SUCCESS)
            return false;
        win::RegCloseKey(handle);
        return true;
    }

    static bool RunValueExists() {
        win::HKEY handle = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, win::KEY_READ,
                               &handle) != win::ERROR_SUCCESS)
            return false;
        const bool found = win::RegQueryValueExA(handle, "KvoMySQL", nullptr, nullptr, nullptr, nullptr) == win::ERROR_SUCCESS;
        win::RegCloseKey(handle);
        return found;
    }

    // The product's shortcuts that exist in the account's and the common desktop and Start menu.
    static std::vector<std::string> Shortcuts() {
        std::vector<std::string> found;
        for (int csidl : {win::CSIDL_DESKTOPDIRECTORY, win::CSIDL_STARTMENU, win::CSIDL_COMMON_DESKTOPDIRECTORY,
                          win::CSIDL_COMMON_STARTMENU}) {
            win::ITEMIDLIST* list = nullptr;
            if (win::FAILED(win::SHGetSpecialFolderLocation(nullptr, csidl, &list))) continue;
            char folder[win::MAX_PATH + 1] = {};
            win::SHGetPathFromIDListA(list, folder);
            win::CoTaskMemFree(list);
            for (const std::string name : {"VelmoraKanvio.lnk", "卸载VelmoraKanvio.lnk"})
                if (win::FileExists(std::string(folder) + "\\" + name)) found.push_back(std::string(folder) + "\\" + name);
        }
        return found;
    }

    static std::vector<std::string> ProductFirewallEntries() {
        std::vector<std::string> names;
        for (const auto& entry : win::FwAuthorizedApplications().Items())
            if (entry.Name.rfind("VelmoraKanvio", 0) == 0) names.push_back(entry.Name);
        return names;
    }

    // Everything the installation registered is there (before) or gone (after a removal).
    void ExpectRegistered(bool registered) {
        EXPECT_EQ(KeyExists("SYSTEM\\CurrentControlSet\\Services\\Kanvio"), registered);
        EXPECT_EQ(KeyExists(kUninstall), registered);
        EXPECT_EQ(KeyExists("SOFTWARE\\Velmora软件\\Kanvio\\InstDir"), registered);
        EXPECT_EQ(RunValueExists(), registered);
        EXPECT_EQ(ProductFirewallEntries().size(), registered ? 7u : 0u);
        EXPECT_EQ(Shortcuts().size(), registered ? 3u : 0u);
    }

    static constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家";
};

// The list that the install keeps of the package's files names the programs and the data, and
// each one is in the folder.
TEST_F(Removal, TheInstallRecordsWhatThePackageBrought) {
    InstallV1();
    const std::string list = ReadHostText(machine.Host("D:\\Kanvio\\Clearout.lst"));
    for (const char* file : {"Kanvio.exe\r\n", "Clearout.exe\r\n", "VelmoraMySQL\\bin\\mysqld.exe\r\n", "conf\\config.ini\r\n"})
        EXPECT_NE(list.find(file), std::string::npos) << file << "\n" << list;
    EXPECT_EQ(list.find("inst.dll"), std::string::npos) << list;
}

// A very silent removal: everything the installation registered and its program files go,
// the clinic's database and files stay; an install into the same folder takes the upgrade path
// and finds the patient.
TEST_F(Removal, VerySilentRemovalKeepsTheClinicsDataForTheNextInstall) {
    InstallWithClinicData();
    ExpectRegistered(true);
    // A copy in the account's own desktop, as installers before the common folders left it.
    machine.WriteFile("C:\\Users\\Administrator\\Desktop\\VelmoraKanvio.lnk", "an earlier install's shortcut");
    ASSERT_EQ(Shortcuts().size(), 4u);
    const Result r = Remove({"/VERYSILENT", kLog});
    ASSERT_EQ(r.exitCode, 0) << r.err << Log();
    ExpectRegistered(false);
    // The copy that did the work ran from a folder that only SYSTEM and the Administrators can
    // write, which is gone again.
    const std::string security = ReadHostText(machine.root() + "/security.log");
    const std::regex copyFolder("CreatePrivateDirectory\\|([^|]*\\\\Clearout-[^|]*)\\|O:BAD:P\\(A;OICI;FA;;;SY\\)\\(A;OICI;FA;;;BA\\)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(security, match, copyFolder)) << security;
    EXPECT_FALSE(win::DirectoryExists(match[1].str().c_str())) << match[1].str();
    for (const char* gone : {"D:\\Kanvio\\Kanvio.exe", "D:\\Kanvio\\Clearout.exe", "D:\\Kanvio\\Clearout.lst",
                             "D:\\Kanvio\\version.txt", "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe",
                             "D:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe", "D:\\Kanvio\\WebScript\\AccessUpdate.mdb"})
        EXPECT_FALSE(win::FileExists(gone)) << gone;
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio\\WebScript"));
    EXPECT_TRUE(win::FileExists(kClinicFile));
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\conf\\config.ini"));
    EXPECT_TRUE(win::DirectoryExists("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio"));
    EXPECT_NE(Log().find("Exit code: 0"), std::string::npos) << Log();

    UsePackage("v2");
    const Result again = Run({"/VERYSILENT", "/NORUN", kLog});
    ASSERT_EQ(again.exitCode, 0) << again.err << Log();
    EXPECT_NE(Log().find("(upgrade: the database was kept)"), std::string::npos) << Log();
    EXPECT_EQ(InstalledVersion(), "v2");
    EXPECT_EQ(Query("select name from patient where id = 7"), "Li Na");
    EXPECT_EQ(Query("select count(*) from sys_updatescript"), "3");
    ExpectRegistered(true);
}

// /REMOVEDATA with /FRESH: the database goes too, after its archive, which holds it whole.
TEST_F(Removal, RemoveDataArchivesTheDatabaseFirst) {
    InstallWithClinicData();
    const Result r = Remove({"/VERYSILENT", "/REMOVEDATA", "/FRESH", kLog});
    ASSERT_EQ(r.exitCode, 0) << r.err << Log();
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio\\VelmoraMySQL\\data"));
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\conf\\config.ini"));
    EXPECT_TRUE(win::FileExists(kClinicFile));
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    const auto files = ArchiveFiles("D:\\VelmoraBack\\" + backups[0]);
    EXPECT_TRUE(files.count("Kanvio/patient.frm") || files.count("Kanvio/patient.ibd")) << files.size();
    EXPECT_NE(Log().find("read back complete"), std::string::npos) << Log();
}

// Refusals that remove nothing: each leaves the installation as it was.
struct RefusedRemoval {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Removal&)> before;
    int exitCode;
    const char* logText;
};

void PrintTo(const RefusedRemoval& c, std::ostream* os) { *os << c.name; }

class RefusedRemovals : public Removal, public ::testing::WithParamInterface<RefusedRemoval> {};

const RefusedRemoval kRefusedRemovals[] = {
    {"RemoveDataWithoutFresh", {"/VERYSILENT", "/REMOVEDATA", kLog}, [](Removal&) {}, 1, "/FRESH"},
    {"UnknownSwitch", {"/VERYSILENT", "/KEEP=all", kLog}, [](Removal&) {}, 1, "/KEEP=all"},
    {"RegisteredFolderDisagrees", {"/VERYSILENT", kLog},
     [](Removal&) {
         win::HKEY key = nullptr;
         ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", 0, nullptr, 0,
                                        win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                   win::ERROR_SUCCESS);
         const std::string other = "E:\\Other\\Kanvio\\";
         win::RegSetValueExA(key, "rootdir", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(other.c_str()),
                             static_cast<win::DWORD>(other.size() + 1));
         win::RegCloseKey(key);
     },
     1, "E:\\Other\\Kanvio\\"},
    {"DatabaseServerThatDoesNotStop", {"/VERYSILENT", kLog},
     [](Removal& t) {
         // The installed server gives way to one that hangs in its stop.
         EndMachineProcesses();
         win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
         win::SC_HANDLE service = win::OpenServiceA(manager, "Kanvio", win::SERVICE_ALL_ACCESS);
         ASSERT_TRUE(service != nullptr && win::DeleteService(service));
         win::CloseServiceHandle(service);
         win::CloseServiceHandle(manager);
         t.InstallationWithServerThatDoesNotStop();
     },
     4, "Left: "},
    {"ServiceFolderDisagrees", {"/VERYSILENT", kLog},
     [](Removal&) {
         // The database service now names a server in another folder (another installation).
         const std::string image = "\"E:\\Other\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe\" --defaults-file=\"E:\\Other\\Kanvio\\VelmoraMySQL\\my.ini\" Kanvio";
         win::HKEY key = nullptr;
         ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Kanvio", 0,
                                      win::KEY_ALL_ACCESS, &key),
                   win::ERROR_SUCCESS);
         win::RegSetValueExA(key, "ImagePath", 0, win::REG_EXPAND_SZ, reinterpret_cast<const win::BYTE*>(image.c_str()),
                             static_cast<win::DWORD>(image.size() + 1));
         win::RegCloseKey(key);
     },
     1, "E:\\Other\\Kanvio\\"},
};

TEST_P(RefusedRemovals, NothingIsRemoved) {
    const RefusedRemoval& c = GetParam();
    InstallWithClinicData();
    c.before(*this);
    const Result r = Remove(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << Log();
    EXPECT_NE(Log().find(c.logText), std::string::npos) << Log();
    EXPECT_TRUE(KeyExists(kUninstall));
    EXPECT_TRUE(KeyExists("SYSTEM\\CurrentControlSet\\Services\\Kanvio"));
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
    EXPECT_TRUE(win::FileExists(kClearout));
    // A refusal at the start leaves the database served as before.
    if (c.exitCode == 1) {
        EXPECT_EQ(Query("select name from patient where id = 7"), "Li Na");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRemovals, ::testing::ValuesIn(kRefusedRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

// While an install holds the machine-wide lock, the removal changes nothing and ends with 6;
// /SILENT shows no message about it (the test has no display).
TEST_F(Removal, AnotherInstallRunning) {
    InstallWithClinicData();
    win::HANDLE lock = win::CreateMutexA(nullptr, win::FALSE, "Global\\VelmoraKanvioSetup");
    ASSERT_NE(lock, nullptr);
    const Result r = Remove({"/SILENT", kLog});
    win::CloseHandle(lock);
    EXPECT_EQ(r.exitCode, 6) << r.err << Log();
    EXPECT_NE(Log().find("Exit code: 6"), std::string::npos) << Log();
    EXPECT_TRUE(KeyExists(kUninstall));
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
}

// A program file that another program holds without sharing goes at the next restart: the
// removal ends with 3010 (the host passes on its low 8 bits; the log has the whole code) and
// names the file.
TEST_F(Removal, FileInUseGoesAtTheNextRestart) {
    InstallWithClinicData();
    win::HANDLE held = win::CreateFileA("D:\\Kanvio\\version.txt", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, win::INVALID_HANDLE_VALUE);
    const Result r = Remove({"/VERYSILENT", kLog});
    win::CloseHandle(held);
    EXPECT_EQ(r.exitCode, 3010 & 0xFF) << r.err << Log();
    EXPECT_NE(Log().find("Exit code: 3010"), std::string::npos) << Log();
    EXPECT_NE(Log().find("In use, deleted at the next restart: D:\\Kanvio\\version.txt"), std::string::npos) << Log();
    EXPECT_TRUE(win::FileExists("D:\\Kanvio\\version.txt"));
    EXPECT_FALSE(win::FileExists("D:\\Kanvio\\Kanvio.exe"));
    EXPECT_FALSE(KeyExists(kUninstall));
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                                 win::KEY_READ, &key),
              win::ERROR_SUCCESS);
    char pending[4096] = {};
    win::DWORD size = sizeof pending;
    EXPECT_EQ(win::RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                    reinterpret_cast<win::BYTE*>(pending), &size),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    EXPECT_EQ(std::string(pending), "\\??\\D:\\Kanvio\\version.txt");
}

// /? answers without any check of the machine.
TEST_F(Removal, HelpNamesTheSwitchesAndExitCodes) {
    InstallV1();
    const Result r = Remove({"/?"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* text : {"/VERYSILENT", "/REMOVEDATA /FRESH", "3010", "VelmoraMySQL\\data"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}
