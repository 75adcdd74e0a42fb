#include "platform/services.h"
#include "system_calls.h"

namespace win {

namespace {

::SC_HANDLE Sys(SC_HANDLE h) { return reinterpret_cast<::SC_HANDLE>(h); }
// Only the pointer type changes, so null stays null and failed opens can be tested on either side.
SC_HANDLE Ours(::SC_HANDLE h) { return reinterpret_cast<SC_HANDLE>(h); }

static_assert(sizeof(SERVICE_STATUS) == sizeof(::SERVICE_STATUS));
static_assert(sizeof(SERVICE_STATUS_PROCESS) == sizeof(::SERVICE_STATUS_PROCESS));
static_assert(sizeof(SERVICE_TABLE_ENTRYA) == sizeof(::SERVICE_TABLE_ENTRYA));

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess) {
    return Ours(::OpenSCManagerA(machineName, databaseName, desiredAccess));
}

// The returned handle must be closed with CloseServiceHandle. A null tagId is passed on as null,
// so the system is not asked for a tag nobody wants.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName,
                         LPCSTR loadOrderGroup, DWORD* tagId, LPCSTR dependencies, LPCSTR serviceStartName,
                         LPCSTR password) {
    ::DWORD tag = 0;
    SC_HANDLE service = Ours(::CreateServiceA(Sys(manager), serviceName, displayName, desiredAccess, serviceType,
                                              startType, errorControl, binaryPathName, loadOrderGroup,
                                              tagId != nullptr ? &tag : nullptr, dependencies, serviceStartName,
                                              password));
    if (service != nullptr) sys::Store(tagId, tag);
    return service;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
    return Ours(::OpenServiceA(Sys(manager), serviceName, desiredAccess));
}

// Marks the service for deletion; it disappears once it has stopped and the open handles to it are
// closed.
BOOL DeleteService(SC_HANDLE service) { return ::DeleteService(Sys(service)); }

BOOL StartServiceA(SC_HANDLE service, DWORD numArgs, LPCSTR* args) {
    return ::StartServiceA(Sys(service), numArgs, args);
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    return ::ControlService(Sys(service), control, reinterpret_cast<::SERVICE_STATUS*>(status));
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    return ::QueryServiceStatus(Sys(service), reinterpret_cast<::SERVICE_STATUS*>(status));
}

BOOL CloseServiceHandle(SC_HANDLE handle) { return ::CloseServiceHandle(Sys(handle)); }

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded) {
    ::DWORD needed = 0;
    BOOL ok = ::QueryServiceStatusEx(Sys(service), static_cast<::SC_STATUS_TYPE>(infoLevel), buffer, bufferSize, &needed);
    sys::Store(bytesNeeded, needed);
    return ok;
}

// Does not return until the services of this process have stopped. The table must end with an
// entry of nulls.
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) {
    return ::StartServiceCtrlDispatcherA(reinterpret_cast<const ::SERVICE_TABLE_ENTRYA*>(table));
}

// The handler is called by the system through a cast pointer, so the platform's handler type must
// keep the system's signature and calling convention.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR serviceName, LPHANDLER_FUNCTION handler) {
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(
        ::RegisterServiceCtrlHandlerA(serviceName, reinterpret_cast<::LPHANDLER_FUNCTION>(handler)));
}

// The system's call takes a pointer to non-const, so it gets a copy and the caller's status stays
// const.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, const SERVICE_STATUS* status) {
    ::SERVICE_STATUS copy = *reinterpret_cast<const ::SERVICE_STATUS*>(status);
    return ::SetServiceStatus(reinterpret_cast<::SERVICE_STATUS_HANDLE>(statusHandle), &copy);
}

}  // namespace win
