// Shared inner workings of the service control manager stand-in.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/services.h"

namespace win::detail {

// The registration of a service as the registry holds it.
struct ServiceRegistration {
    std::string name;  // the key's own spelling
    std::string displayName;
    std::string imagePath;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start = SERVICE_DEMAND_START;
};

// The registration of a service; nothing when there is none. *error (when given) tells a
// missing registration (ERROR_SUCCESS) from a registry that cannot be read (its error).
std::optional<ServiceRegistration> ReadRegistration(const std::string& name, DWORD* error = nullptr);
// Writes Type, Start, ErrorControl, ImagePath, DisplayName, ObjectName; false when the key exists.
DWORD WriteRegistration(const std::string& name, const std::string& displayName, DWORD type, DWORD start,
                        DWORD errorControl, const std::string& imagePath, const std::string& account);
void DeleteRegistration(const std::string& name);

// The shared run state of one service.
struct ServiceState {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    bool connected = false;      // the program has called StartServiceCtrlDispatcherA
    bool deletePending = false;  // DeleteService was called while it ran
    unsigned long long handled = 0;  // controls the program's handler has finished
};

// Host paths of the state file, the control FIFO and the output log of a service.
std::string ServiceStatePath(const std::string& name);
std::string ServiceControlPath(const std::string& name);
std::string ServiceLogPath(const std::string& name);

// Reads the state (a missing file is a stopped service). Call under the machine lock.
ServiceState ReadServiceState(const std::string& name);
void WriteServiceState(const std::string& name, const ServiceState& state);
void RemoveServiceState(const std::string& name);

// The state as the manager reports it: a service whose process has died is stopped (and a
// service marked for deletion then loses its registration). Takes the machine lock.
ServiceState CurrentServiceState(const std::string& name);

// The control word that wakes the dispatcher after the service reported SERVICE_STOPPED.
constexpr DWORD kDispatcherQuit = 0xFFFFFFFF;

// Environment variables through which the manager tells a started program its service.
constexpr const char kServiceNameVariable[] = "KANVIO_SERVICE_NAME";
constexpr const char kServiceArgsVariable[] = "KANVIO_SERVICE_ARGS";

}  // namespace win::detail
