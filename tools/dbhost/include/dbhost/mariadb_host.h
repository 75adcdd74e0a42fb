// Running the host's MariaDB server with every file in folders of our choosing: never the
// system's option files (/etc/mysql), never /run/mysqld. Paths are host paths (UTF-8).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace dbhost {

// A further server setting: a name with a value, or a switch without one.
struct ServerOption {
    std::string name;
    std::optional<std::string> value;
};

struct ServerSettings {
    std::string dataDir;  // an initialised data folder
    std::string runDir;   // the generated option file, socket, pid file, error log, temporary files
    int port = 0;         // TCP port on 127.0.0.1
    // Further [mysqld] settings, written as given (names) and quoted (values).
    std::vector<ServerOption> options;
};

// The server program (KANVIO_MARIADBD, else mariadbd from the usual places).
std::string ServerProgram();

// A value for a MariaDB option file: in double quotes, backslashes and quotes escaped (the
// option reader treats a backslash as an escape).
std::string QuoteOptionValue(const std::string& value);

// Writes runDir/my.cnf for the settings (runDir is created) and returns its path.
std::string WriteOptionFile(const ServerSettings& settings);

// Makes a new data folder: system tables, root@localhost and root@127.0.0.1 with the password,
// and the databases named, made under the server options given (so that they get, say, the
// character set the server is told to use). Names of options are passed as given; a value
// must be letters, digits and "_,.:+-" only, since the installer program hands its arguments
// on through a shell. The installer's log goes to workDir/install-db.log. False with a message
// in *error.
bool InitializeDataDir(const std::string& dataDir, const std::string& workDir, const std::string& rootPassword,
                       const std::vector<std::string>& databases, std::string* error,
                       const std::vector<ServerOption>& options = {});

// True when the folder holds an initialised data folder.
bool IsDataDirInitialized(const std::string& dataDir);

// Starts the server with the option file as a child of this process (its output to the error
// log named there). The pid, or -1 with *error.
pid_t StartServer(const std::string& optionFile, std::string* error);

// Waits until the server on 127.0.0.1:port answers a connection with its greeting. False when
// the process ended first or the time ran out. `tick` (may be null) is called about every
// quarter second while waiting.
bool WaitUntilAccepting(int port, pid_t pid, int timeoutMs, void (*tick)(void*) = nullptr, void* context = nullptr);

// True once the child has ended (it is reaped then); *status gets its wait status.
bool ServerEnded(pid_t pid, int* status = nullptr);

// Stops the server: SIGTERM, a clean shutdown within timeoutMs, else SIGKILL. Reaps it.
bool StopServer(pid_t pid, int timeoutMs);

// A TCP port on 127.0.0.1 that is free at this moment.
int FreePort();

// Copies a folder tree (files and folders; regular files only).
bool CopyTree(const std::string& from, const std::string& to, std::string* error);

}  // namespace dbhost
