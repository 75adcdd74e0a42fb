/*
 * Works out where one server installation keeps its files, starting from the path of the running
 * executable and refining the result with [mysqld] entries of an option file. LoadServerConfig
 * maps the server folder to a host path first, because the data and run folders are both built on
 * it. An unresolved folder, a missing option file or a bad port gives an error text and no result.
 */
#include "server_config.h"

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace dbserver {

namespace {

std::string Profile(const std::string& file, const char* section, const char* key) {
    char buffer[1024] = {};
    win::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file.c_str());
    return buffer;
}

// Both paths are normalised as text, so "/srv/db/../x" is compared as "/srv/x". Requiring '/'
// right after the prefix keeps "/srv/db2" out of "/srv/db"; the folder itself does not count as
// inside.
bool Inside(const std::string& folder, const std::string& path) {
    std::string f = fs::path(folder).lexically_normal().string();
    std::string p = fs::path(path).lexically_normal().string();
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

}  // namespace

std::string OwnBaseDir() {
    char buffer[win::MAX_PATH * 4] = {};
    win::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return win::paths::ParentOf(win::paths::ParentOf(buffer));
}

std::optional<ServerConfig> LoadServerConfig(const std::string& optionFile, std::string* error) {
    ServerConfig c;
    c.baseDir = OwnBaseDir();
    c.optionFile = optionFile;
    std::optional<std::string> hostBase = win::paths::ToHost(c.baseDir);
    if (!hostBase) {
        *error = "the server folder cannot be resolved";
        return std::nullopt;
    }
    if (!win::FileExists(optionFile)) {
        *error = "the option file " + optionFile + " does not exist";
        return std::nullopt;
    }
    std::string port = Profile(optionFile, "mysqld", "port");
    if (!port.empty()) {
        char* end = nullptr;
        // The number must reach the end of the text: "3306x" stops at the x and is refused, as are
        // 0 and 65536.
        long value = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || value <= 0 || value > 65535) {
            *error = "the port \"" + port + "\" of " + optionFile + " is not a port number";
            return std::nullopt;
        }
        c.port = static_cast<int>(value);
    }
    c.hostDataDir = *hostBase + "/data";
    std::string dataDir = Profile(optionFile, "mysqld", "datadir");
    if (!dataDir.empty()) {
        // Relative folders are taken from the server folder; a folder outside the installation
        // is not used, so an option file cannot point the server at someone else's files.
        bool absolute = dataDir.size() >= 2 && dataDir[1] == ':';
        std::optional<std::string> host = win::paths::ToHost(absolute ? dataDir : c.baseDir + "\\" + dataDir);
        // A datadir that cannot be mapped or lies elsewhere is no error; the default set above
        // stays.
        if (host && Inside(*hostBase, *host)) c.hostDataDir = fs::path(*host).lexically_normal().string();
    }
    while (c.hostDataDir.size() > 1 && c.hostDataDir.back() == '/') c.hostDataDir.pop_back();
    c.hostRunDir = *hostBase + "/run";
    return c;
}

}  // namespace dbserver
