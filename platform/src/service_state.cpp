// Service registrations in the registry and the shared run state of each service.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "host_file_name.h"
#include "process_internal.h"
#include "service_internal.h"

namespace fs = std::filesystem;

namespace win::detail {

namespace {

// Stores what the manager and the service programs share: registrations as registry keys, and run
// state as a small text file of key and value pairs for each service. State is read whole, changed
// and written back whole, so callers hold the machine lock from the read to the write. Readers
// that need the truth about a running service go through CurrentServiceState, which compares the
// stored process with the living one and repairs the file, completing a pending deletion if there
// is one. The plain read reports what was last written, even if that process has died.
constexpr const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

// Asks for the size first, then for the data. A missing value, an empty one and one that is not a
// string all give "".
std::string StringValue(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return "";
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
    // The stored size normally includes the closing zero, which is cut off: "abc" arrives as 4
    // bytes and leaves as 3 characters.
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

// The fallback also covers a value of another type or one too large for a DWORD.
DWORD DwordValue(HKEY key, const char* name, DWORD fallback) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return value;
}

// The closing zero is part of the stored data, hence the added 1: "abc" is written as 4 bytes.
void SetString(HKEY key, const char* name, DWORD type, const std::string& value) {
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void SetDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

std::optional<ServiceRegistration> ReadRegistration(const std::string& name, DWORD* error) {
    if (error != nullptr) *error = ERROR_SUCCESS;
    if (name.empty()) return std::nullopt;
    // Only "not found" means that there is no such service; any other failure is the registry's.
    auto failed = [error](LSTATUS rc) {
        // Sets the error for the caller. The not-found codes leave it at ERROR_SUCCESS, which is
        // how OpenServiceA recognises a service that does not exist.
        if (error != nullptr && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) *error = static_cast<DWORD>(rc);
        return std::nullopt;
    };
    HKEY services = nullptr;
    LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &services);
    if (rc != ERROR_SUCCESS) return failed(rc);
    // The key's own spelling: the list of subkeys tells it.
    std::optional<ServiceRegistration> result;
    HKEY key = nullptr;
    // A backslash would open a key further down the tree, so such a name counts as not found.
    rc = name.find('\\') == std::string::npos ? RegOpenKeyExA(services, name.c_str(), 0, KEY_READ, &key)
                                              : ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) failed(rc);
    if (rc == ERROR_SUCCESS) {
        ServiceRegistration r;
        r.name = name;
        char buffer[256];
        for (DWORD i = 0;; ++i) {
            // The call overwrites size with the length of the name, so it has to be reset for each
            // subkey.
            DWORD size = sizeof buffer;
            if (RegEnumKeyExA(services, i, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            std::string sub(buffer, size);
            // The key opens in any letter case, so the listing is searched for the stored form:
            // asked for "spooler", it may yield "Spooler". If none is found, the caller's spelling
            // stays.
            if (sub.size() == name.size() && text::EqualsIgnoreCase(sub, name)) {
                r.name = sub;
                break;
            }
        }
        r.displayName = StringValue(key, "DisplayName");
        if (r.displayName.empty()) r.displayName = r.name;
        r.imagePath = StringValue(key, "ImagePath");
        r.type = DwordValue(key, "Type", SERVICE_WIN32_OWN_PROCESS);
        r.start = DwordValue(key, "Start", SERVICE_DEMAND_START);
        RegCloseKey(key);
        result = r;
    }
    RegCloseKey(services);
    return result;
}

// The check and the creation share one lock, so an existing registration is reported as
// ERROR_SERVICE_EXISTS and not overwritten. ReadRegistration does not return the error control or
// the account.
DWORD WriteRegistration(const std::string& name, const std::string& displayName, DWORD type, DWORD start,
                        DWORD errorControl, const std::string& imagePath, const std::string& account) {
    machine::Lock lock;
    if (ReadRegistration(name)) return ERROR_SERVICE_EXISTS;
    HKEY key = nullptr;
    DWORD disposition = 0;
    std::string path = std::string(kServicesKey) + "\\" + name;
    LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    SetDword(key, "Type", type);
    SetDword(key, "Start", start);
    SetDword(key, "ErrorControl", errorControl);
    SetString(key, "ImagePath", REG_EXPAND_SZ, imagePath);
    SetString(key, "DisplayName", REG_SZ, displayName);
    SetString(key, "ObjectName", REG_SZ, account);
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

void DeleteRegistration(const std::string& name) {
    std::optional<ServiceRegistration> r = ReadRegistration(name);
    if (!r) return;
    std::string path = std::string(kServicesKey) + "\\" + r->name;
    // RegDeleteKeyA cannot remove a key that has subkeys, so the tree is cleared first. The
    // results are ignored.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

// The three paths must derive the file name in the same way, case folding included, because
// manager and program may spell the service name differently.
std::string ServiceStatePath(const std::string& name) { return machine::StatePath("services/" + detail::HostFileName(name, /*foldCase=*/true) + ".state"); }
std::string ServiceControlPath(const std::string& name) { return machine::StatePath("services/" + detail::HostFileName(name, /*foldCase=*/true) + ".ctl"); }
std::string ServiceLogPath(const std::string& name) { return machine::StatePath("services/" + detail::HostFileName(name, /*foldCase=*/true) + ".log"); }

// Fields missing from the file keep their defaults, so no file at all means stopped, with pid 0.
ServiceState ReadServiceState(const std::string& name) {
    ServiceState s;
    std::ifstream in(ServiceStatePath(name));
    std::string key;
    unsigned long long value = 0;
    // Unknown keys are skipped. Reading ends at the first pair whose value is not a number, and
    // what was read until then is kept.
    while (in >> key >> value) {
        if (key == "pid") s.pid = static_cast<pid_t>(value);
        else if (key == "start") s.startTime = value;
        else if (key == "type") s.status.dwServiceType = static_cast<DWORD>(value);
        else if (key == "state") s.status.dwCurrentState = static_cast<DWORD>(value);
        else if (key == "accepted") s.status.dwControlsAccepted = static_cast<DWORD>(value);
        else if (key == "exit") s.status.dwWin32ExitCode = static_cast<DWORD>(value);
        else if (key == "specific") s.status.dwServiceSpecificExitCode = static_cast<DWORD>(value);
        else if (key == "checkpoint") s.status.dwCheckPoint = static_cast<DWORD>(value);
        else if (key == "waithint") s.status.dwWaitHint = static_cast<DWORD>(value);
        else if (key == "connected") s.connected = value != 0;
        else if (key == "delete") s.deletePending = value != 0;
        else if (key == "handled") s.handled = value;
    }
    // A state outside the Windows range becomes stopped, so callers can rely on a valid one.
    if (s.status.dwCurrentState < SERVICE_STOPPED || s.status.dwCurrentState > SERVICE_PAUSED)
        s.status.dwCurrentState = SERVICE_STOPPED;
    return s;
}

// Writes a second file and renames it over the first, so a reader sees the old state or the new
// one, not half of it. The temporary name is fixed for each service, so two writers without the
// machine lock would collide.
void WriteServiceState(const std::string& name, const ServiceState& s) {
    std::string file = ServiceStatePath(name);
    fs::create_directories(fs::path(file).parent_path());
    std::string tmp = file + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        out << "pid " << s.pid << "\nstart " << s.startTime << "\ntype " << s.status.dwServiceType << "\nstate "
            << s.status.dwCurrentState << "\naccepted " << s.status.dwControlsAccepted << "\nexit "
            << s.status.dwWin32ExitCode << "\nspecific " << s.status.dwServiceSpecificExitCode << "\ncheckpoint "
            << s.status.dwCheckPoint << "\nwaithint " << s.status.dwWaitHint << "\nconnected " << (s.connected ? 1 : 0)
            << "\ndelete " << (s.deletePending ? 1 : 0) << "\nhandled " << s.handled << "\n";
    }
    std::error_code ec;
    // If the rename fails, the previous state stays in force and the caller is not told.
    fs::rename(tmp, file, ec);
}

// A file that is already missing is no error. The log and the FIFO are left alone.
void RemoveServiceState(const std::string& name) {
    std::error_code ec;
    fs::remove(ServiceStatePath(name), ec);
}

ServiceState CurrentServiceState(const std::string& name) {
    machine::Lock lock;
    ServiceState s = ReadServiceState(name);
    // Pid 0 is not judged, which protects a service that is start pending but not yet spawned. A
    // reused pid is caught by the start time: stored as 4120 with 880, a process 4120 that started
    // at 9500 is another one.
    bool dead = s.pid != 0 && ProcessStartTime(s.pid) != s.startTime;
    if (dead) {
        // A program that reported SERVICE_STOPPED before exiting keeps its own exit code; the
        // others are recorded as aborted.
        if (s.status.dwCurrentState != SERVICE_STOPPED) {
            s.status.dwCurrentState = SERVICE_STOPPED;
            s.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
        }
        s.status.dwControlsAccepted = 0;
        s.status.dwCheckPoint = 0;
        s.status.dwWaitHint = 0;
        s.pid = 0;
        s.startTime = 0;
        s.connected = false;
        std::error_code ec;
        // The FIFO goes with its process, so a later control fails when it is opened.
        fs::remove(ServiceControlPath(name), ec);
        if (s.deletePending) {
            DeleteRegistration(name);
            RemoveServiceState(name);
            s.deletePending = false;
            // Returns before the write below, which would recreate the state file just removed.
            return s;
        }
        WriteServiceState(name, s);
    }
    return s;
}

}  // namespace win::detail
