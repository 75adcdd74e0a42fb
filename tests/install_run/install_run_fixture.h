// What the install-run tests share: a machine with drive D and a package made the way a vendor
// makes it (product folder, script store, make-package), carrying the package's database
// server program that runs a real MariaDB; the run reports to the scripted user interface and
// a window that records what the run does to it.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "crafted_zip.h"
#include "dbservice/poll_clock.h"
#include "pipeline/install_run.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/machine_programs.h"
#include "support/mariadb_server.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace install_run_test {

namespace fs = std::filesystem;
using testing_support::MariaDbServer;
using testing_support::ScriptedUi;
using Tree = std::vector<std::pair<std::string, std::string>>;

struct RecordingWindow : installer::InstallWindow {
    std::vector<std::string> calls;
    void ShowSetDirPage() override { calls.push_back("SetDir"); }
    void SetInstallFolder(const std::string& folder) override {
        calls.push_back("SetInstallFolder " + folder);
        if (pathBox) *pathBox = folder;
    }
    std::string* pathBox = nullptr;  // the path box the run reads
    void HideInstallLinks() override { calls.push_back("HideInstallLinks"); }
    void HideForwardLinks() override { calls.push_back("HideForwardLinks"); }
    void Terminate() override { calls.push_back("Terminate"); }
    void SetConnectionRelease(std::function<void()> release) override { connectionRelease = std::move(release); }
    std::function<void()> connectionRelease;
};

inline void WriteHostFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// A product database as the package ships it: the prepared data folder with the table that
// records the applied scripts.
inline void MakeProductData(const std::string& work, const fs::path& dataTarget) {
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

// Runs SQL on a server at 127.0.0.1:port as the installer's user; the first column of every
// row of the last statement, or {"error: ..."}.
inline std::vector<std::string> Query(int port, const std::vector<std::string>& statements,
                                      const char* database = "Kanvio") {
    MYSQL* c = mysql_init(nullptr);
    std::vector<std::string> rows;
    if (!mysql_real_connect(c, "127.0.0.1", "root", MariaDbServer::password(), database, static_cast<unsigned>(port),
                            nullptr, 0)) {
        rows = {std::string("error: ") + mysql_error(c)};
    } else {
        for (const std::string& sql : statements) {
            rows.clear();
            if (mysql_query(c, sql.c_str()) != 0) {
                rows = {std::string("error: ") + mysql_error(c)};
                break;
            }
            if (MYSQL_RES* result = mysql_store_result(c)) {
                while (MYSQL_ROW row = mysql_fetch_row(result)) rows.emplace_back(row[0] ? row[0] : "NULL");
                mysql_free_result(result);
            }
        }
    }
    mysql_close(c);
    return rows;
}

// What a package holds beyond the defaults, for the cases that need a damaged or different one.
struct PackageSpec {
    std::vector<std::pair<std::string, std::string>> scripts = {
        {"0001_patient.sql", "create table patient (id int primary key, name varchar(40))"},
        {"0002_phone.sql", "alter table patient add column phone varchar(20)"},
    };
    bool withServer = true;       // VelmoraMySQL\bin\mysqld.exe
    bool serverStarts = true;     // false: a server program that ends at once
    bool withScriptStore = true;  // WebScript\AccessUpdate.mdb
    std::string damagedEntry;     // an entry whose stored data is damaged after packing
};

class InstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = testing_support::ClaimDbPortsBelowAFreeOne(machine);
        machine.AddFixedDrive('D');
        // The pauses take no time; a poll lets 10 ms pass for real, since the waits for a
        // service measure real time and need not spin while a real server starts or stops.
        previousSleep_ = installer::SetPollSleep([](win::DWORD ms) {
            if (ms >= 1000) usleep(10000);
        });
        context.FAppName = "Kanvio";
        context.FPackName = "VelmoraKanvio";
        context.FFileVersion = "6.4.9.42907";
        context.FBuildVersion = "42907";
        context.FInstallDrive = "d";
        context.PathBoxText = [this] { return pathBox; };
        window.pathBox = &pathBox;
        installer::DbServiceName = "Kanvio";
        installer::ShortCompanyName.clear();
        marker = work.path() + "/started.txt";
    }
    void TearDown() override {
        testing_support::EndMachineProcesses();
        installer::SetPollSleep(previousSleep_);
    }

    // Builds the package the way a vendor does: product folder, script store, make-package.
    std::string MakePackage(const PackageSpec& spec = {}) {
        const fs::path product = work.path() + "/product" + std::to_string(++packages_);
        WriteHostFile(product / "Kanvio.exe", "#!/bin/sh\necho started >> '" + marker + "'\n", true);
        WriteHostFile(product / "Clearout.exe", "#!/bin/sh\nexit 0\n", true);
        WriteHostFile(product / "KvoMySQL.exe", "#!/bin/sh\nexit 0\n", true);
        WriteHostFile(product / "conf/config.ini", "[Database]\r\n");
        WriteHostFile(product / "VelmoraMySQL/my.ini",
                      "[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306\r\n");
        fs::create_directories(product / "VelmoraMySQL/bin");
        if (spec.withServer && spec.serverStarts)
            fs::copy_file(testing_support::BuildDir() + "/tools/dbserver/mysqld.exe", product / "VelmoraMySQL/bin/mysqld.exe");
        else if (spec.withServer)
            WriteHostFile(product / "VelmoraMySQL/bin/mysqld.exe", "#!/bin/sh\nexit 1\n", true);
        if (productData_.empty()) {
            productData_ = work.path() + "/productdata";
            MakeProductData(work.path() + "/prepare", productData_);
        }
        fs::copy(productData_, product / "VelmoraMySQL/data", fs::copy_options::recursive);
        if (spec.withScriptStore) {
            const fs::path scripts = work.path() + "/scripts" + std::to_string(packages_);
            fs::create_directories(scripts);
            for (const auto& [name, sql] : spec.scripts) WriteHostFile(scripts / name, sql);
            fs::create_directories(product / "WebScript");
            EXPECT_EQ(Shell(testing_support::BuildDir() + "/tools/scriptstore/make-script-store '" + scripts.string() +
                            "' '" + (product / "WebScript/AccessUpdate.mdb").string() + "' >/dev/null"),
                      0);
        }
        win::ForceDirectories("C:\\Setup");
        const std::string package = machine.Host("C:\\Setup\\inst.dll");
        fs::remove(package);
        EXPECT_EQ(Shell(testing_support::BuildDir() + "/tools/makepackage/make-package --quiet '" + product.string() +
                        "' '" + package + "'"),
                  0);
        if (!spec.damagedEntry.empty()) testing_support::DamageEntryData(package, spec.damagedEntry);
        return "C:\\Setup\\inst.dll";
    }

    // A finished fresh install into D:\Kanvio\ with the default package: an installation whose
    // database service runs, with the two default scripts applied.
    void InstallExisting() {
        ScriptedUi first;
        RecordingWindow firstWindow;
        installer::InstallRun run(context, first, firstWindow, MakePackage());
        ASSERT_EQ(run.Run(), installer::InstallOutcome::Finished);
        ASSERT_TRUE(first.Dialogs(ScriptedUi::Kind::ErrMsg).empty()) << first.Dialogs(ScriptedUi::Kind::ErrMsg)[0];
        ASSERT_EQ(Applied(), (std::vector<std::string>{"1", "2"}));
    }

    // The port of the installation's my.ini.
    int InstalledPort() {
        return std::atoi(win::TIniFile("D:\\Kanvio\\VelmoraMySQL\\my.ini").ReadString("mysqld", "port", "0").c_str());
    }
    // The scripts recorded in the installed database.
    std::vector<std::string> Applied() {
        return Query(InstalledPort(), {"select serial_num from sys_updatescript order by id"});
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

    testing_support::TempMachine machine;
    testing_support::MachineProcessesEnder ender;
    testing_support::TempDir work;
    ScriptedUi ui;
    RecordingWindow window;
    installer::InstallContext context;
    std::string pathBox = "D:\\Kanvio\\";
    std::string marker;
    int port_ = 0;

private:
    installer::SleepFunction previousSleep_;
    std::string productData_;
    int packages_ = 0;
};

}  // namespace install_run_test
