#include "platform/firewall.h"

#include <vector>

#include "platform/registry.h"

namespace win {

namespace {

constexpr char kListKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile\\"
    "AuthorizedApplications\\List";

// The registry form of an entry: "<path>:<scope>:<Enabled|Disabled>:<name>", scope "*" for all
// networks and "LocalSubNet" for the local subnet.
std::string Encode(const FwAuthorizedApplication& a) {
    return a.ProcessImageFileName + ":" + (a.Scope == NET_FW_SCOPE_LOCAL_SUBNET ? "LocalSubNet" : "*") + ":" +
           (a.Enabled ? "Enabled" : "Disabled") + ":" + a.Name;
}

// The path has a colon of its own after the drive letter, so it is matched whole against the value
// name and only the rest is split, at its first two colons. From C:\a.exe:*:Enabled:My:App the
// rest is *:Enabled:My:App, and the name comes out as My:App.
bool Decode(const std::string& path, const std::string& data, FwAuthorizedApplication* out) {
    if (data.compare(0, path.size(), path) != 0 || data.size() <= path.size() || data[path.size()] != ':') return false;
    std::string rest = data.substr(path.size() + 1);
    std::size_t a = rest.find(':');
    if (a == std::string::npos) return false;
    std::size_t b = rest.find(':', a + 1);
    if (b == std::string::npos) return false;
    out->ProcessImageFileName = path;
    // Any scope but "*" is read as the local subnet, and only the exact word "Enabled" counts as
    // enabled.
    out->Scope = rest.substr(0, a) == "*" ? NET_FW_SCOPE_ALL : NET_FW_SCOPE_LOCAL_SUBNET;
    out->Enabled = rest.substr(a + 1, b - a - 1) == "Enabled";
    out->Name = rest.substr(b + 1);
    out->IpVersion = NET_FW_IP_VERSION_ANY;
    return true;
}

}  // namespace

HRESULT FwAuthorizedApplications::Add(const FwAuthorizedApplication& application) {
    if (application.ProcessImageFileName.empty()) return E_INVALIDARG;
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kListKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    std::string data = Encode(application);
    // The path is the value name, so adding a program again replaces its entry. The size includes
    // the terminator, as REG_SZ data requires.
    status = RegSetValueExA(key, application.ProcessImageFileName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT FwAuthorizedApplications::Remove(const std::string& processImageFileName) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kListKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return S_OK;
    const LSTATUS status = RegDeleteValueA(key, processImageFileName.c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK
                                                                     : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT FwAuthorizedApplications::RemoveNamed(const std::string& name) {
    HRESULT result = S_OK;
    for (const FwAuthorizedApplication& entry : Items()) {
        if (entry.Name != name) continue;
        const HRESULT hr = Remove(entry.ProcessImageFileName);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

std::vector<FwAuthorizedApplication> FwAuthorizedApplications::Items() const {
    std::vector<FwAuthorizedApplication> items;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kListKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return items;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        // Set anew in each round, because the call overwrites both sizes with the lengths it
        // found.
        DWORD nameSize = sizeof name;
        std::vector<BYTE> data(4096);
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        // The stored length may count the terminator, which would otherwise end up in the decoded
        // name.
        std::string text(reinterpret_cast<const char*>(data.data()), dataSize);
        while (!text.empty() && text.back() == '\0') text.pop_back();
        FwAuthorizedApplication entry;
        if (Decode(std::string(name, nameSize), text, &entry)) items.push_back(entry);
    }
    RegCloseKey(key);
    return items;
}

}  // namespace win
