// The state comes from the service manager: OpenSCManagerA with SC_MANAGER_CONNECT,
// OpenServiceA with SERVICE_QUERY_STATUS and QueryServiceStatus, the least rights that tell it.
// The start type and the program are read from the service's registry key
// (HKLM\SYSTEM\CurrentControlSet\Services\<name>, values Start and ImagePath), where the
// manager keeps them on Windows and Wine alike and where the installer's own look-up of the
// database service reads them (db_provisioning.h).
#include <vector>

#include "installer/install_context.h"
#include "pipeline/previous_installation.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "system_state.h"

namespace installer {

namespace {

std::string StateName(win::DWORD state) {
    switch (state) {
        case win::SERVICE_STOPPED: return "stopped";
        case win::SERVICE_START_PENDING: return "start pending";
        case win::SERVICE_STOP_PENDING: return "stop pending";
        case win::SERVICE_RUNNING: return "running";
        case win::SERVICE_CONTINUE_PENDING: return "continue pending";
        case win::SERVICE_PAUSE_PENDING: return "pause pending";
        case win::SERVICE_PAUSED: return "paused";
        default: return "state " + std::to_string(state);
    }
}

std::string StartName(win::DWORD start) {
    switch (start) {
        case win::SERVICE_BOOT_START: return "boot";
        case win::SERVICE_SYSTEM_START: return "system";
        case win::SERVICE_AUTO_START: return "automatic";
        case win::SERVICE_DEMAND_START: return "manual";
        case win::SERVICE_DISABLED: return "disabled";
        default: return "start type " + std::to_string(start);
    }
}

// The state as the manager reports it, or why it cannot be known.
std::string ServiceState(const std::string& name, bool* registered) {
    *registered = false;
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_CONNECT);
    if (manager == nullptr) return "unknown: the service manager cannot be opened (error " + std::to_string(win::GetLastError()) + ")";
    std::string text;
    win::SC_HANDLE service = win::OpenServiceA(manager, name.c_str(), win::SERVICE_QUERY_STATUS);
    if (service == nullptr) {
        const win::DWORD error = win::GetLastError();
        text = error == win::ERROR_SERVICE_DOES_NOT_EXIST ? "not registered"
                                                          : "unknown: the service cannot be opened (error " + std::to_string(error) + ")";
    } else {
        *registered = true;
        win::SERVICE_STATUS status{};
        text = win::QueryServiceStatus(service, &status)
                   ? StateName(status.dwCurrentState)
                   : "unknown: the state cannot be queried (error " + std::to_string(win::GetLastError()) + ")";
        win::CloseServiceHandle(service);
    }
    win::CloseServiceHandle(manager);
    return text;
}

// Start type and program of a registered service, from its registry key.
void RegistrationLines(const std::string& name, std::vector<std::string>& lines) {
    win::HKEY key = nullptr;
    const std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) {
        lines.push_back("  start type: unknown (no registry key " + path + ")");
        return;
    }
    win::DWORD start = 0, type = 0, size = sizeof start;
    const bool hasStart = win::RegQueryValueExA(key, "Start", nullptr, &type, reinterpret_cast<win::BYTE*>(&start), &size) ==
                              win::ERROR_SUCCESS &&
                          type == win::REG_DWORD;
    lines.push_back("  start type: " + (hasStart ? StartName(start) : std::string("unknown (no Start value)")));
    size = 0;
    std::string image = "unknown (no ImagePath value)";
    if (win::RegQueryValueExA(key, "ImagePath", nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS) {
        std::vector<win::BYTE> data(size + 1, 0);
        if (win::RegQueryValueExA(key, "ImagePath", nullptr, &type, data.data(), &size) == win::ERROR_SUCCESS) {
            image.assign(reinterpret_cast<const char*>(data.data()), size);
            const std::size_t nul = image.find('\0');
            if (nul != std::string::npos) image.resize(nul);
        }
    }
    lines.push_back("  image path: " + image);
    win::RegCloseKey(key);
}

}  // namespace

void WriteServicesText(BundleFolder& bundle) {
    std::vector<std::string> lines;
    for (const std::string& name : {DbServiceName, std::string(kBackupServiceName), std::string(kFtpServiceName)}) {
        bool registered = false;
        const std::string state = ServiceState(name, &registered);
        lines.push_back("Service " + name);
        lines.push_back("  state: " + state);
        if (registered) RegistrationLines(name, lines);
        else bundle.Missing("service " + name, state);
        lines.emplace_back();
    }
    bundle.WriteText("services.txt", lines);
}

}  // namespace installer
