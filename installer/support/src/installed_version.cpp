#include <vector>

#include "common/build_settings.h"
#include "common/version_info.h"
#include "dbupgrade/config_value.h"
#include "dbupgrade/db_error.h"
#include "dbupgrade/mysql_connection.h"
#include "dbupgrade/mysql_query.h"
#include "dbupgrade/server_identity.h"
#include "installation_pieces.h"
#include "installer/install_context.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace installer {

namespace {

// Long enough for a server on this PC, short enough that a bundle of a PC whose server hangs
// is not held up.
constexpr unsigned kConnectTimeoutSeconds = 3;

void VersionLines(const std::string& program, const std::string& label, std::vector<std::string>& lines,
                  BundleFolder& bundle) {
    common::VersionStrings strings;
    if (!common::ReadVersionInfo(program, strings)) {
        const std::string why = win::FileExists(program) ? program + " has no version block" : program + " does not exist";
        lines.push_back(label + ": unknown (" + why + ")");
        bundle.Missing(label, why);
        return;
    }
    lines.push_back(label + ": " + program);
    // The Comments value holds the build settings, which are not the PC's to hand out.
    for (const common::VersionKey& key : common::kVersionKeys)
        if (key.field != &common::VersionStrings::Comments) lines.push_back("  " + std::string(key.key) + " = " + strings.*key.field);
}

// A credential of conf\config.ini as the installer reads it (DecodeConfigValue, the default
// when the key is absent).
std::string Credential(const win::TIniFile& config, const char* key, const std::string& defaultValue) {
    if (!config.ValueExists("Database", key)) return defaultValue;
    return dbupgrade::DecodeConfigValue(config.ReadString("Database", key, ""));
}

// The script level, or why it cannot be known (in `why`).
std::optional<std::string> ScriptLevel(const std::string& installDir, std::string* why) {
    const win::TIniFile config(installDir + "conf\\config.ini");
    const std::string serverFolder = installDir + "VelmoraMySQL";
    const win::TIniFile myIni(serverFolder + "\\my.ini");
    int port = 0;
    try {
        port = dbupgrade::StrToInt(myIni.ReadString("mysqld", "port", "3306"));
    } catch (const std::exception&) {
        *why = "the [mysqld] port of " + serverFolder + "\\my.ini is not a number";
        return std::nullopt;
    }
    dbupgrade::MySqlConnection connection;
    connection.SetUsername(Credential(config, "User", "root"));
    connection.SetPassword(Credential(config, "Pw", settings::kDbPassword));
    connection.SetDatabase(DbServiceName);
    connection.SetServer("127.0.0.1");
    connection.SetPort(port);
    connection.SetConnectTimeout(kConnectTimeoutSeconds);
    const std::string server = "the database server at 127.0.0.1:" + std::to_string(port);
    try {
        connection.Connect();
    } catch (const dbupgrade::DbError& error) {
        *why = server + " does not answer: " + error.what();
        return std::nullopt;
    }
    try {
        const std::string dataFolder = dbupgrade::ConfiguredDataFolder(serverFolder, myIni.ReadString("mysqld", "datadir", ""));
        if (std::optional<std::string> foreign = dbupgrade::ForeignServerReason(connection, dataFolder, port)) {
            *why = *foreign;
            return std::nullopt;
        }
        dbupgrade::MySqlQuery query;
        query.SetConnection(&connection);
        query.SetSql("SELECT MAX(serial_num) AS level, COUNT(*) AS scripts FROM sys_updatescript");
        query.Open();
        const dbupgrade::FieldValue level = query.FieldByName("level");
        return (level.IsNull() ? std::string("none (no script recorded)") : level.AsString()) + " (" +
               query.FieldByName("scripts").AsString() + " scripts recorded)";
    } catch (const std::exception& error) {
        *why = server + " answers, but the script level cannot be read: " + error.what();
        return std::nullopt;
    }
}

}  // namespace

void WriteVersionText(BundleFolder& bundle, const std::string& installDir, const std::string& ownExecutable) {
    std::vector<std::string> lines;
    VersionLines(ownExecutable, "Installer", lines, bundle);
    if (!installDir.empty()) {
        lines.push_back("Installation folder: " + installDir);
        VersionLines(installDir + DbServiceName + ".exe", "Installed main program", lines, bundle);
        std::string why;
        if (std::optional<std::string> level = ScriptLevel(installDir, &why)) {
            lines.push_back("Script level: " + *level);
        } else {
            lines.push_back("Script level: unknown (" + why + ")");
            bundle.Missing("script level", why);
        }
    } else {
        lines.push_back("Installation folder: none found");
    }
    bundle.WriteText("version.txt", lines);
}

}  // namespace installer
