// Whether the server that answers at the installation's port is the installation's own. The
// product's server may not have come up (another program took its port while the service was
// stopped, or the service reports running while its server has already ended); whatever then
// answers at 127.0.0.1 on that port, with the same credentials, is someone else's database and
// must never be upgraded. The server tells its data folder (@@datadir) and port (@@port); they
// must be the data folder and port that the installation's option file names.
#pragma once

#include <optional>
#include <string>

#include "dbupgrade/mysql_connection.h"

namespace dbupgrade {

// The data folder that the option file's [mysqld] datadir value names (empty: the server
// folder's data\, the server's default); a relative one is taken from the server folder, as the
// server itself does. No trailing backslash.
std::string ConfiguredDataFolder(const std::string& serverFolder, const std::string& datadir);

// A folder as the server reports it, as a path of this machine: slashes become backslashes, the
// trailing one goes. A path that begins with a slash is the host's own below a test bed (the
// stand-in and Wine both show the host's root as Z:), so it is taken on Z:.
std::string ReportedFolderPath(const std::string& reported);

// Nothing when the connected server works on dataFolder and listens on port; otherwise the
// reason, naming the server that answered. DbError when the server cannot be asked.
std::optional<std::string> ForeignServerReason(MySqlConnection& connection, const std::string& dataFolder, int port);

}  // namespace dbupgrade
