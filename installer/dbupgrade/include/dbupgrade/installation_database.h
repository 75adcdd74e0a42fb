// The product database of an installation folder as the run reaches it, and its script level
// read without changing anything.
#pragma once

#include <optional>
#include <string>

#include "dbupgrade/mysql_connection.h"
#include "installer/install_context.h"

namespace dbupgrade {

// The connection settings of the installation's product database: the credentials of
// conf\config.ini (root and the built-in password where it names none), the database FAppName
// on 127.0.0.1 at the port of VelmoraMySQL\my.ini (3306 without one).
void SetInstallationDatabase(MySqlConnection& connection, const installer::InstallContext& context);

// The data folder that the installation's my.ini names for its server (ConfiguredDataFolder).
std::string InstallationDataFolder(const installer::InstallContext& context);

// The highest serial number recorded in sys_updatescript (0 when none is), read from the
// installation's own server (ForeignServerReason) with one query; nothing is written, not even
// the update log. Nothing, with the reason in *why, when the server cannot be reached or asked
// or is another's.
std::optional<int> ReadScriptLevel(const installer::InstallContext& context, std::string* why);

}  // namespace dbupgrade
