// The database work of the install run: the two connections, the query primitives on them,
// the schema upgrade runner with its DDL guard, and the update log. One object lives as long
// as the installer's main window and owns both connections.
#pragma once

#include <string>

#include "dbupgrade/data_packet.h"
#include "dbupgrade/mysql_connection.h"
#include "dbupgrade/mysql_query.h"
#include "dbupgrade/script_store.h"
#include "installer/install_context.h"
#include "installer/user_interface.h"

namespace dbupgrade {

// Texts of the runner.
inline constexpr const char kUpgradeLevelSql[] = "select * from sys_updatescript  order by serial_num desc limit 1";
inline constexpr const char kPendingScriptsSql[] =
    "select * from sql_script where  is_commited=true and serial_num >%d order by serial_num";
inline constexpr const char kScriptStoreFile[] = "WebScript\\AccessUpdate.mdb";

class DbUpgrade {
public:
    DbUpgrade(const installer::InstallContext& context, installer::UserInterface& ui);

    // Opens the script store, then (only when that worked) the product database.
    bool OpenConnections();
    // Opens InstallDir + "WebScript\AccessUpdate.mdb" and writes the outcome to the update log.
    // An error while writing the failure line leaves with that error.
    bool OpenScriptStore();
    // Connects to the product database with the credentials of conf\config.ini and the port of
    // the server's my.ini. False when the server refuses, and when the server that answers is
    // not the installation's own (its data folder or port are not those of my.ini; the reason,
    // naming that server, goes to the update log and the run's log, and the connection is
    // closed again); ConvertError (raised) when the port is not a whole number, before any
    // connection is tried.
    bool OpenDatabase();

    // Opens the query with the SQL text; on failure shows the "[GetData]" error dialog and
    // leaves the query closed, so the caller's next column read raises.
    void GetData(MySqlQuery& query, const std::string& sql);
    // Runs one SQL text unchanged; false (nothing shown or logged) when it fails.
    bool ExecuteSql(const std::string& sql);
    // Every row of a script-store query; DbError with the SQL text followed by the reason.
    DataPacket GetAdoData(const std::string& sql);

    // Runs the released scripts above the database's upgrade level in ascending order, each
    // first asked of the guard, and records each one handled. The level is read and the scripts
    // run under the server's named lock of the product database (GET_LOCK, waiting up to
    // UpgradeLockSeconds), so two runners against one server never apply a script twice. False
    // when a script fails (the run stops there) or the lock is not granted in time; errors of
    // the level query, the store, the guard or a record insert are raised.
    bool RunSchemaUpgrade();
    int UpgradeLockSeconds = 120;
    // True when the statement should run, false when its effect is already present.
    bool GuardDdlStatement(const std::string& statement);

    void WriteUpdateLog(const std::string& message);

    // The main window closes both connections when it closes; the rollback drops the script
    // store before it restores the folder.
    void CloseScriptStore();
    void CloseConnections();

    MySqlConnection& Cnt() { return Cnt_; }
    ScriptStoreConnection& con() { return con_; }

private:
    const installer::InstallContext& context_;
    installer::UserInterface& ui_;
    MySqlConnection Cnt_;
    ScriptStoreConnection con_;
    ScriptStoreDataSet dsAdoDataSet_;
};

}  // namespace dbupgrade
