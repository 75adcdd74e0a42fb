#include "dbupgrade/installation_database.h"

#include <mysql.h>

#include "common/build_settings.h"
#include "dbupgrade/config_value.h"
#include "dbupgrade/db_error.h"
#include "dbupgrade/server_identity.h"
#include "platform/profile.h"

namespace dbupgrade {

namespace {

// A credential of conf\config.ini: decoded when the key is there (also when empty), the
// default unchanged when it is not.
std::string Credential(const win::TIniFile& config, const char* key, const std::string& defaultValue) {
    if (!config.ValueExists("Database", key)) return defaultValue;
    return DecodeConfigValue(config.ReadString("Database", key, ""));
}

std::string MyIniPath(const installer::InstallContext& context) { return context.InstallDir() + "VelmoraMySQL\\my.ini"; }

}  // namespace

void SetInstallationDatabase(MySqlConnection& connection, const installer::InstallContext& context) {
    const win::TIniFile config(context.InstallDir() + "conf\\config.ini");
    connection.SetUsername(Credential(config, "User", "root"));
    connection.SetPassword(Credential(config, "Pw", settings::kDbPassword));
    connection.SetDatabase(context.FAppName);
    connection.SetServer("127.0.0.1");
    connection.SetPort(StrToInt(win::TIniFile(MyIniPath(context)).ReadString("mysqld", "port", "3306")));
}

std::string InstallationDataFolder(const installer::InstallContext& context) {
    return ConfiguredDataFolder(context.InstallDir() + "VelmoraMySQL",
                                win::TIniFile(MyIniPath(context)).ReadString("mysqld", "datadir", ""));
}

std::optional<int> ReadScriptLevel(const installer::InstallContext& context, std::string* why) {
    MySqlConnection connection;
    try {
        SetInstallationDatabase(connection, context);
        connection.Connect();
        if (std::optional<std::string> foreign =
                ForeignServerReason(connection, InstallationDataFolder(context), connection.Port())) {
            *why = *foreign;
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        *why = error.what();
        return std::nullopt;
    }
    MYSQL* handle = connection.Handle();
    if (mysql_query(handle, "select max(serial_num) from sys_updatescript") != 0) {
        *why = mysql_error(handle);
        return std::nullopt;
    }
    MYSQL_RES* result = mysql_store_result(handle);
    if (result == nullptr) {
        *why = mysql_error(handle);
        return std::nullopt;
    }
    const MYSQL_ROW row = mysql_fetch_row(result);
    const int level = row != nullptr && row[0] != nullptr ? StrToInt(row[0]) : 0;
    mysql_free_result(result);
    return level;
}

}  // namespace dbupgrade
