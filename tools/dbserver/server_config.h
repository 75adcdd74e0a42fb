// Where the server of one installation keeps its things, from its own location and its my.ini.
#pragma once

#include <optional>
#include <string>

namespace dbserver {

struct ServerConfig {
    std::string baseDir;     // Windows path of the installation's server folder (parent of bin)
    std::string optionFile;  // Windows path of my.ini
    int port = 3306;
    std::string hostDataDir; // host folder of the data, always inside the server folder
    std::string hostRunDir;  // host folder for the generated option file, socket, logs
};

// The server folder of this program: the parent of the folder holding the executable.
std::string OwnBaseDir();

// Reads my.ini ([mysqld] port and datadir). A datadir outside the server folder, or none, is
// the folder "data" of the server folder. Nothing when the paths cannot be resolved.
std::optional<ServerConfig> LoadServerConfig(const std::string& optionFile, std::string* error);

}  // namespace dbserver
