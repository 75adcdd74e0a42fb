// Registered MySQL services: which one carries the product's name, and which ports their
// option files claim.
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "dbservice/db_provisioning.h"
#include "dbservice/port_probe.h"
#include "dbservice/service_functions.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace installer {

namespace {

constexpr const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

bool NotFound(win::LSTATUS rc) { return rc == win::ERROR_FILE_NOT_FOUND || rc == win::ERROR_PATH_NOT_FOUND; }

[[noreturn]] void RegistryFailed(win::LSTATUS rc, const std::string& key) {
    throw RegistryReadError(static_cast<win::DWORD>(rc), key);
}

std::vector<std::string> SubkeyNames(win::HKEY key) {
    std::vector<std::string> names;
    char buffer[256];
    for (win::DWORD i = 0;; ++i) {
        win::DWORD size = sizeof buffer;
        win::LSTATUS rc = win::RegEnumKeyExA(key, i, buffer, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == win::ERROR_NO_MORE_ITEMS) break;
        if (rc != win::ERROR_SUCCESS) {
            win::RegCloseKey(key);
            RegistryFailed(rc, kServicesKey);
        }
        names.emplace_back(buffer, size);
    }
    return names;
}

// The ImagePath of a service key that is a MySQL service, else nothing.
std::optional<std::string> MySqlImagePath(const std::string& serviceName) {
    win::HKEY key = nullptr;
    std::string path = std::string(kServicesKey) + "\\" + serviceName;
    win::LSTATUS rc = win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key);
    if (NotFound(rc)) return std::nullopt;  // removed since the list was taken
    if (rc != win::ERROR_SUCCESS) RegistryFailed(rc, path);
    bool hasType = false, hasImagePath = false;
    char name[16384];
    for (win::DWORD i = 0;; ++i) {
        win::DWORD size = sizeof name;
        if (win::RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
        std::string value(name, size);
        if (win::text::EqualsIgnoreCase(value, "Type")) hasType = true;
        if (win::text::EqualsIgnoreCase(value, "ImagePath")) hasImagePath = true;
    }
    std::optional<std::string> result;
    if (hasType && hasImagePath) {
        win::DWORD type = 0, size = 0;
        if (win::RegQueryValueExA(key, "ImagePath", nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS) {
            std::string data(size, '\0');
            if (win::RegQueryValueExA(key, "ImagePath", nullptr, &type, reinterpret_cast<win::BYTE*>(data.data()),
                                      &size) == win::ERROR_SUCCESS &&
                (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
                data.resize(size);
                while (!data.empty() && data.back() == '\0') data.pop_back();
                if (win::text::UpperAscii(data).find("MYSQLD") != std::string::npos) result = data;
            }
        }
    }
    win::RegCloseKey(key);
    return result;
}

std::string ReadPort(const std::string& optionFile) {
    char buffer[256] = {};
    win::GetPrivateProfileStringA("mysqld", "port", "不明", buffer, sizeof buffer, optionFile.c_str());
    return buffer;
}

// The [mysqld] port of a MySQL service's option file, derived from its ImagePath; "不明" when
// neither derived file names one.
std::string ServicePort(const std::string& imagePath) {
    std::string upper = win::text::UpperAscii(imagePath);
    std::size_t k = upper.find("MYSQLD") + 1;  // counted from 1
    // Characters 2 .. K-5: without the opening quote and "BIN\" before MYSQLD.
    std::string quoted = k > 6 ? upper.substr(1, k - 6) : std::string();
    std::string port = ReadPort(quoted + "my.ini");
    if (port != "不明") return port;
    std::string bare = k > 5 ? upper.substr(0, k - 5) : std::string();
    return ReadPort(bare + "my.ini");
}

// The names of the registered services; none when the services key does not exist.
std::vector<std::string> ServiceNames() {
    win::HKEY key = nullptr;
    win::LSTATUS rc = win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, kServicesKey, 0, win::KEY_READ, &key);
    if (NotFound(rc)) return {};
    if (rc != win::ERROR_SUCCESS) RegistryFailed(rc, kServicesKey);
    std::vector<std::string> names = SubkeyNames(key);
    win::RegCloseKey(key);
    return names;
}

}  // namespace

RegistryReadError::RegistryReadError(win::DWORD code, const std::string& key)
    : InstallError("读取注册表失败（错误 " + std::to_string(code) + "）：HKEY_LOCAL_MACHINE\\" + key +
                   "\r\n无法确定本机已安装的Kanvio数据库服务，安装已停止，未做任何更改。"),
      code_(code) {}

void CheckServiceRegistry() {
    for (const std::string& name : ServiceNames()) MySqlImagePath(name);
}

int FindDbService(const std::string& ServiceName) {
    try {
        for (const std::string& name : ServiceNames()) {
            if (!MySqlImagePath(name)) continue;
            if (name != ServiceName) continue;  // letter case counts
            if (GetServiceStatusText(name) == "运行") return 1;
            if (GetServiceStatusText(name) == "停止") return 2;
            return 3;
        }
    } catch (const RegistryReadError&) {
        throw;
    } catch (...) {
    }
    return 0;
}

std::string ServerInstallationFolder(const std::string& imagePath) {
    static constexpr std::string_view kServerFolder = "\\VelmoraMySQL\\bin\\";
    // Walked character by character, so that the second byte of a double-byte character is
    // never taken for the backslash that starts the server's folder.
    for (std::size_t i = 0; i < imagePath.size(); i += win::text::CharLength(imagePath, i)) {
        if (!win::text::EqualsIgnoreCase(std::string_view(imagePath).substr(i, kServerFolder.size()), kServerFolder))
            continue;
        const std::size_t start = !imagePath.empty() && imagePath[0] == '"' ? 1 : 0;
        const std::string folder = imagePath.substr(start, i - start);
        // Only a full path names a folder of this machine.
        if (folder.size() < 3 || folder[1] != ':' || folder[2] != '\\') return std::string();
        return folder + "\\";
    }
    return std::string();
}

std::string DbServiceFolder(const std::string& ServiceName) {
    for (const std::string& name : ServiceNames()) {
        if (name != ServiceName) continue;  // letter case counts, as in FindDbService
        std::optional<std::string> imagePath = MySqlImagePath(name);
        return imagePath ? ServerInstallationFolder(*imagePath) : std::string();
    }
    return std::string();
}

std::string FindFreeDbPort() {
    try {
        // Each MySQL service's option file is read once; the answer is the same as asking every
        // service again for every candidate port.
        std::set<std::string> taken;
        for (const std::string& name : ServiceNames()) {
            std::optional<std::string> imagePath = MySqlImagePath(name);
            if (!imagePath) continue;
            std::string port = ServicePort(*imagePath);
            if (port != "不明") taken.insert(port);
        }
        // A port that a program already listens on is no better than a claimed one: the server
        // could not take it, and the installer would reach the other program's server there.
        for (int port = 3306; port <= 4000; ++port)
            if (taken.count(std::to_string(port)) == 0 && !PortInUse(port)) return std::to_string(port);
    } catch (const RegistryReadError&) {
        throw;
    } catch (...) {
    }
    return std::string();
}

}  // namespace installer
