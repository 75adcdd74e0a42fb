// The host server's command line from the [mysqld] section of an installation's my.ini: the
// options a Windows server would read, with every folder and file option turned into the host
// path of the same place, and the options that only make sense for a Windows server left out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winedbserver {

// Host path of a Windows path (absolute, drive letter), or nothing when it has none.
using HostPathFunction = std::function<std::optional<std::string>(const std::string& windowsPath)>;

struct HostServerCommand {
    std::vector<std::string> arguments;  // options for the host's server, without the program
    int port = 3306;
    std::string hostRunFolder;  // pid file, error log, temporary files of the running server
    std::string pidFile;        // host path; the server removes it when it ends cleanly
};

// lines: the "name=value" (or bare "name") lines of [mysqld]. serverFolder: the Windows path of
// the server folder (the parent of bin\), against which relative paths of my.ini are taken.
// runFolder: the Windows path of the folder for the running server's own files. hostUser: the
// host account the server runs as (it refuses root unless told so). Nothing, with
// *error, when the port is not a port number or a path has no host place.
std::optional<HostServerCommand> TranslateOptions(const std::vector<std::string>& lines, const std::string& serverFolder,
                                                  const std::string& runFolder, const std::string& hostUser,
                                                  const HostPathFunction& hostPathOf, std::string* error);

}  // namespace winedbserver
