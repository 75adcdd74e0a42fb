#include "option_translation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

namespace winedbserver {

namespace {

// Option names as the server compares them: case and '-' against '_' do not matter.
std::string Canonical(std::string name) {
    for (char& c : name) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string Trim(const std::string& text) {
    const char* blank = " \t\r\n";
    std::size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Values may be quoted in an option file; the quotes are not part of the value.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Options naming a folder or file of the installation.
bool IsPathOption(const std::string& name) {
    return IsOneOf(name, {"datadir", "innodb-data-home-dir", "innodb-log-group-home-dir", "log-bin",
                          "general-log-file", "slow-query-log-file", "secure-file-priv", "innodb-undo-directory"});
}

// Options that the runner sets itself (where the running server keeps its own files, where it
// listens, as whom it runs; its temporary folder is the host's, since Wine's host paths of the
// drives hold a colon, and the server reads a colon in tmpdir as a list separator) or that describe the Windows server (its program folder, plugins,
// named pipes, shared memory): the host's server has its own.
bool IsReplacedOption(const std::string& name) {
    return IsOneOf(name, {"basedir", "plugin-dir", "lc-messages-dir", "character-sets-dir", "tmpdir", "socket", "pid-file",
                          "log-error", "bind-address", "user", "named-pipe", "enable-named-pipe", "shared-memory",
                          "shared-memory-base-name", "skip-networking", "console"});
}

bool IsAbsoluteWindowsPath(const std::string& path) {
    return (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
            (path[2] == '\\' || path[2] == '/')) ||
           path.rfind("\\\\", 0) == 0;
}

std::string ShortSocketName(const std::string& hostRunFolder) {
    // A socket path has a hard length limit on the host; the name is made from the folder so
    // that two installations never share one.
    return "/tmp/kanvio-wine-" + std::to_string(std::hash<std::string>{}(hostRunFolder)) + ".sock";
}

}  // namespace

std::optional<HostServerCommand> TranslateOptions(const std::vector<std::string>& lines, const std::string& serverFolder,
                                                  const std::string& runFolder, const std::string& hostUser,
                                                  const HostPathFunction& hostPathOf, std::string* error) {
    HostServerCommand command;
    std::optional<std::string> hostRun = hostPathOf(runFolder);
    if (!hostRun) {
        *error = "the folder " + runFolder + " has no place on the host";
        return std::nullopt;
    }
    command.hostRunFolder = *hostRun;
    command.pidFile = *hostRun + "/mysqld.pid";

    std::vector<std::string> fromIni;
    bool hasDataDir = false;
    for (const std::string& raw : lines) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        std::size_t equals = line.find('=');
        std::string name = Canonical(Trim(line.substr(0, equals)));
        if (name.empty() || IsReplacedOption(name)) continue;
        if (equals == std::string::npos) {
            fromIni.push_back("--" + name);
            continue;
        }
        std::string value = Unquote(Trim(line.substr(equals + 1)));
        if (name == "port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port <= 0 || port > 65535) {
                *error = "the port \"" + value + "\" of my.ini is not a port number";
                return std::nullopt;
            }
            command.port = static_cast<int>(port);
            continue;
        }
        if (IsPathOption(name)) {
            std::string windowsPath = IsAbsoluteWindowsPath(value) ? value : serverFolder + "\\" + value;
            std::optional<std::string> host = hostPathOf(windowsPath);
            if (!host) {
                *error = "the " + name + " folder " + windowsPath + " of my.ini has no place on the host";
                return std::nullopt;
            }
            value = *host;
            hasDataDir = hasDataDir || name == "datadir";
        }
        fromIni.push_back("--" + name + "=" + value);
    }

    std::vector<std::string>& a = command.arguments;
    // Never the host's own option files.
    a.push_back("--no-defaults");
    if (!hasDataDir) {
        std::optional<std::string> data = hostPathOf(serverFolder + "\\data");
        if (!data) {
            *error = "the folder " + serverFolder + "\\data has no place on the host";
            return std::nullopt;
        }
        a.push_back("--datadir=" + *data);
    }
    a.push_back("--tmpdir=/tmp");
    a.push_back("--port=" + std::to_string(command.port));
    a.push_back("--bind-address=127.0.0.1");
    a.push_back("--socket=" + ShortSocketName(*hostRun));
    a.push_back("--pid-file=" + command.pidFile);
    a.push_back("--log-error=" + *hostRun + "/error.log");
    if (!hostUser.empty()) a.push_back("--user=" + hostUser);
    // A test machine's memory: small buffers unless my.ini asks for others (later options win).
    a.push_back("--innodb-buffer-pool-size=32M");
    a.push_back("--performance-schema=OFF");
    a.insert(a.end(), fromIni.begin(), fromIni.end());
    return command;
}

}  // namespace winedbserver
