// The service control manager of the machine, and the calls a service program makes.
//
// Registrations live in the registry under HKLM\SYSTEM\CurrentControlSet\Services\<name>
// (Type, Start, ErrorControl, ImagePath, DisplayName, ObjectName), as Windows keeps them. The
// run state of each service is shared by every process of the machine through a state file in
// the machine root ("services/<name>.state", under the machine lock); a control request reaches
// the service program through its control FIFO ("services/<name>.ctl"). Starting a service runs
// its ImagePath as a detached process (standard output and error to "services/<name>.log");
// the service is START_PENDING until its program reports otherwise through SetServiceStatus, and
// STOPPED as soon as its process has died. Service names match without regard to letter case.
#pragma once

#include "platform/win_types.h"

namespace win {

struct ScObject;  // connection or service behind an SC_HANDLE
using SC_HANDLE = ScObject*;
using SERVICE_STATUS_HANDLE = void*;

// Access rights (accepted, not enforced: the installer runs as administrator).
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD DELETE = 0x00010000;

// Service types, start types, error control.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x001;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x020;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

// States.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls and the controls a service accepts.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

// Errors of the service calls.
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_INVALID_SERVICE_ACCOUNT = 1057;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD ERROR_SERVICE_SPECIFIC_ERROR = 1066;
constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_SERVICE_NEVER_STARTED = 1077;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

// The information level of QueryServiceStatusEx (the only one there is).
using SC_STATUS_TYPE = DWORD;
constexpr SC_STATUS_TYPE SC_STATUS_PROCESS_INFO = 0;

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};

using LPSERVICE_MAIN_FUNCTIONA = void (*)(DWORD argc, LPSTR* argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

struct SERVICE_TABLE_ENTRYA {
    LPSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONA lpServiceProc;
};

// --- The controlling side ---

// Connects to the manager of this machine. machineName null, empty, or this machine's host name
// (with or without leading "\\"); another name fails with RPC_S_SERVER_UNAVAILABLE. database null
// or "ServicesActive" (ERROR_DATABASE_DOES_NOT_EXIST otherwise).
SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess);

// Registers a service. ERROR_SERVICE_EXISTS when the name is taken, ERROR_SERVICE_MARKED_FOR_DELETE
// while a deleted one still runs, ERROR_INVALID_NAME for an empty name or one with a slash or
// backslash, ERROR_INVALID_PARAMETER without a binary path. A null account is "LocalSystem".
// Returns a service handle.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName,
                         LPCSTR loadOrderGroup, DWORD* tagId, LPCSTR dependencies, LPCSTR serviceStartName,
                         LPCSTR password);

// Opens a registered service (ERROR_SERVICE_DOES_NOT_EXIST when there is none).
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess);

// Marks a service for deletion: its registration goes at once when it is stopped, otherwise as
// soon as it stops. ERROR_SERVICE_MARKED_FOR_DELETE when already marked.
BOOL DeleteService(SC_HANDLE service);

// Starts a stopped service: runs its ImagePath detached and waits (up to 30 s) until the program
// has connected through StartServiceCtrlDispatcherA. ERROR_SERVICE_ALREADY_RUNNING when it is not
// stopped, ERROR_SERVICE_DISABLED, ERROR_FILE_NOT_FOUND / ERROR_BAD_EXE_FORMAT for its program,
// ERROR_SERVICE_REQUEST_TIMEOUT when the program did not connect (it is then ended).
// Start arguments are passed to ServiceMain after the service name.
BOOL StartServiceA(SC_HANDLE service, DWORD numArgs, LPCSTR* args);

// Sends a control to the service program and fills status with the state at that moment.
// ERROR_SERVICE_NOT_ACTIVE when it is stopped, ERROR_INVALID_SERVICE_CONTROL when it does not
// accept that control, ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it is start or stop pending.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);

// The service's current status (STOPPED when its process has died).
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);

// The status with the id of the service's process (SC_STATUS_PROCESS_INFO into a
// SERVICE_STATUS_PROCESS). The id is valid while the service runs, is paused or is pausing or
// continuing; while it is start or stop pending it may not be, and once it is stopped it is 0.
// ERROR_INSUFFICIENT_BUFFER (and the size in *bytesNeeded) when bufferSize is too small,
// ERROR_INVALID_LEVEL for another level. The stand-in's process id is the host pid, the one
// OpenProcess takes.
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded);

// Closes a manager or service handle (ERROR_INVALID_HANDLE for anything else).
BOOL CloseServiceHandle(SC_HANDLE handle);

// --- The service program's side ---

// Connects the program to the manager and runs ServiceMain of the started service on a thread
// of its own; returns when the service has reported SERVICE_STOPPED. FALSE with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT when the program was not started as a service.
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table);

// Registers the control handler of the service (called on the dispatcher's thread for each
// control). Returns the status handle for SetServiceStatus; null with
// ERROR_SERVICE_DOES_NOT_EXIST for another name.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR serviceName, LPHANDLER_FUNCTION handler);

// Reports the service's state, accepted controls, exit codes, checkpoint and wait hint.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, const SERVICE_STATUS* status);

}  // namespace win
