#include <vector>

#include "common/version_info.h"
#include "dbupgrade/db_error.h"
#include "dbupgrade/installation_database.h"
#include "dbupgrade/mysql_connection.h"
#include "dbupgrade/mysql_query.h"
#include "dbupgrade/server_identity.h"
#include "installation_pieces.h"
#include "installer/install_context.h"
#include "platform/files.h"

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

// The script level, or why it cannot be known (in `why`). The connection is the run's own
// (SetInstallationDatabase), with a short connect timeout.
std::optional<std::string> ScriptLevel(const std::string& installDir, std::string* why) {
    InstallContext context;
    context.FAppName = DbServiceName;
    context.PathBoxText = [&installDir] { return installDir; };
    dbupgrade::MySqlConnection connection;
    try {
        dbupgrade::SetInstallationDatabase(connection, context);
    } catch (const std::exception&) {
        *why = "the [mysqld] port of " + installDir + "VelmoraMySQL\\my.ini is not a number";
        return std::nullopt;
    }
    connection.SetConnectTimeout(kConnectTimeoutSeconds);
    const int port = connection.Port();
    const std::string server = "the database server at 127.0.0.1:" + std::to_string(port);
    try {
        connection.Connect();
    } catch (const dbupgrade::DbError& error) {
        *why = server + " does not answer: " + error.what();
        return std::nullopt;
    }
    try {
        if (std::optional<std::string> foreign =
                dbupgrade::ForeignServerReason(connection, dbupgrade::InstallationDataFolder(context), port)) {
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
