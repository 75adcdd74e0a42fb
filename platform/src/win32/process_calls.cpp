#include <cstddef>

#include "platform/process.h"
#include "system_calls.h"

#include <shellapi.h>
#include <tlhelp32.h>

namespace win {

// Each check ties a platform structure to the system's. A field added, dropped or resized so that
// the total size or the checked offset moves stops the build, before a cast could make the system
// write to the wrong place.
static_assert(sizeof(STARTUPINFOA) == sizeof(::STARTUPINFOA));
static_assert(offsetof(STARTUPINFOA, hStdError) == offsetof(::STARTUPINFOA, hStdError));
static_assert(sizeof(PROCESS_INFORMATION) == sizeof(::PROCESS_INFORMATION));
static_assert(sizeof(PROCESSENTRY32) == sizeof(::PROCESSENTRY32));
static_assert(offsetof(PROCESSENTRY32, szExeFile) == offsetof(::PROCESSENTRY32, szExeFile));

// On success processInformation carries two open handles, one for the process and one for its
// first thread, and both need closing.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation) {
    return ::CreateProcessA(applicationName, commandLine, static_cast<LPSECURITY_ATTRIBUTES>(processAttributes),
                            static_cast<LPSECURITY_ATTRIBUTES>(threadAttributes), inheritHandles, creationFlags,
                            environment, currentDirectory, reinterpret_cast<::STARTUPINFOA*>(startupInfo),
                            reinterpret_cast<::PROCESS_INFORMATION*>(processInformation));
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) { return ::SetEnvironmentVariableA(name, value); }

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) { return ::GetEnvironmentVariableA(name, buffer, size); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }

// A process that is still running also counts as success and reports STILL_ACTIVE (259), so wait
// for the process before trusting the code.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    ::DWORD code = 0;
    BOOL ok = ::GetExitCodeProcess(process, &code);
    // On failure the caller's variable keeps its old value.
    if (ok) sys::Store(exitCode, code);
    return ok;
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) { return ::WinExec(commandLine, showCommand); }

// The result is no real handle: a value above 32 means success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand) {
    return ::ShellExecuteA(static_cast<::HWND>(owner), verb, file, parameters, directory, showCommand);
}

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

ULONGLONG GetTickCount64() { return ::GetTickCount64(); }

// Failure is INVALID_HANDLE_VALUE here, not null.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) { return ::CreateToolhelp32Snapshot(flags, processId); }
// The entry's size field must be set before this call, or the system refuses it.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
    return ::Process32First(snapshot, reinterpret_cast<::PROCESSENTRY32*>(entry));
}
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
    return ::Process32Next(snapshot, reinterpret_cast<::PROCESSENTRY32*>(entry));
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
    return ::OpenProcess(desiredAccess, inheritHandle, processId);
}
BOOL TerminateProcess(HANDLE process, UINT exitCode) { return ::TerminateProcess(process, exitCode); }
DWORD GetProcessId(HANDLE process) { return ::GetProcessId(process); }

}  // namespace win
