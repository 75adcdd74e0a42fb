// A real MariaDB server for the suite, a fresh product database and machine root for every
// test, and script stores written with the vendor's writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbupgrade/db_upgrade.h"
#include "jetwriter/script_store.h"
#include "support/mariadb_server.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace dbtest {

using testing_support::MariaDbServer;
using testing_support::TempDir;
using testing_support::TempMachine;

// One script row of the store (texts GBK, as the program's literals are).
jetwriter::ScriptRow Script(int serial, const std::string& content, bool released = true,
                            const std::string& description = "");

class DbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static MariaDbServer& Server() { return *server_; }

    // Administration and checks, on a connection of their own (character set gbk).
    void Exec(const std::string& sql);
    int Number(const std::string& sql);                        // first column of the first row
    std::vector<std::string> Column(const std::string& sql);   // first column of every row

    // The server's my.ini in the installed folder (written as "VelmoraMySQL"); it names the
    // suite server's data folder unless the section names one.
    void WriteMyIni(const std::string& mysqldSection);
    void WriteConfigIni(const std::string& databaseSection);
    // The suite server's data folder as a path of this machine.
    const std::string& ServerDataFolder() const { return serverDataDir_; }
    void WriteStore(const std::vector<jetwriter::ScriptRow>& rows);
    std::string StorePath() const { return "C:\\Kanvio\\WebScript\\AccessUpdate.mdb"; }
    std::string LogText() const;
    std::vector<std::string> ErrorDialogs() const { return ui.Dialogs(testing_support::ScriptedUi::Kind::ErrMsg); }

    // The upgrade object on this test's folder; OpenConnections must succeed.
    dbupgrade::DbUpgrade& Connected();

    TempMachine machine;
    installer::InstallContext context;
    testing_support::ScriptedUi ui;
    std::unique_ptr<dbupgrade::DbUpgrade> upgrade;

private:
    static TempDir* folder_;
    static MariaDbServer* server_;
    dbupgrade::MySqlConnection admin_;
    std::string serverDataDir_;
};

}  // namespace dbtest
