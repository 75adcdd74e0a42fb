// Processes of the machine: creation, waiting, exit codes, the ToolHelp snapshot and termination.
//
// A Windows path to an executable runs the host program stored there (an ELF binary or a script
// with "#!"), whatever its name; ".exe" is added to a program name without an extension. A
// ".bat" or ".cmd" file runs through the machine's batch interpreter, and "net", "taskkill" and
// "cmd" are built-in commands when no program of that name is found. Arguments reach the child
// split by the Windows rules, as the GBK bytes given. A child runs in the machine of its
// starter (KANVIO_MACHINE_ROOT is set for it).
//
// Snapshots, OpenProcess and TerminateProcess only ever see the machine's own processes: those
// whose executable lies on one of the machine's drives (Z:, the host's root, is not one of them).
// No host process outside the machine is listed or touched.
#pragma once

#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/win_types.h"

namespace win {

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Creation flags (accepted; a console program's output goes to the starter's output either way).
constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

// STARTUPINFO flags and show-window values.
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Access rights of OpenProcess (accepted, not enforced).
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// Errors of the process calls.
constexpr DWORD ERROR_WAIT_NO_CHILDREN = 128;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts a program. applicationName (may be null) names the executable; otherwise the first
// token of commandLine does (quoted, or unquoted with the Windows search over the blanks). The
// current folder is the starter's when null. On success fills processInformation with a process
// handle and a thread handle (both for CloseHandle). FALSE with ERROR_FILE_NOT_FOUND for a
// missing program, ERROR_BAD_EXE_FORMAT for a file that is not a program, ERROR_DIRECTORY for a
// missing current folder. Security attributes, inheritance and the environment block are ignored
// (the child gets the starter's environment). A bare program
// name is looked for in the current folder first unless the environment names
// NoDefaultCurrentDirectoryInExePath; the system folder's built-in commands (net, taskkill,
// cmd) are found by their full path in C:\Windows\System32 too.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation);

// Sets (value null: removes) a variable of this process's environment, which the programs it
// starts inherit.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// Copies a variable of this process's environment into `buffer`: the length without the NUL
// when it fits; the size needed, NUL included, when `size` is too small; 0 with
// ERROR_ENVVAR_NOT_FOUND when there is no such variable.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// Waits for a process handle to be signalled (the process ended). WAIT_OBJECT_0, WAIT_TIMEOUT,
// or WAIT_FAILED with ERROR_INVALID_HANDLE. milliseconds may be INFINITE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// The exit code of a process, STILL_ACTIVE (259) while it runs. A process ended by a signal
// reports the code given to TerminateProcess, or 1.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Starts a command line detached and returns at once: greater than 31 on success, 2 (file not
// found), 11 (bad format) or 0 otherwise.
UINT WinExec(LPCSTR commandLine, UINT showCommand);

// Starts a file (a program, a batch file) with parameters, detached. verb null or "open".
// Returns a value greater than 32 on success, SE_ERR_FNF (2) / SE_ERR_PNF (3) / 11 on failure.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand);

// Suspends the calling thread.
void Sleep(DWORD milliseconds);

// Milliseconds since an unspecified start (the system's start on Windows), never going back.
ULONGLONG GetTickCount64();

// --- ToolHelp snapshot ---

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    char szExeFile[MAX_PATH];  // file-name part of the executable, a Windows (GBK) name
};

// A snapshot of the machine's processes (flags must include TH32CS_SNAPPROCESS), or
// INVALID_HANDLE_VALUE. Released with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first / next entry of the snapshot; FALSE with ERROR_NO_MORE_FILES at the end, and
// ERROR_BAD_LENGTH when entry->dwSize is not the record's size.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
constexpr DWORD ERROR_BAD_LENGTH = 24;

// A handle to a running process of the machine; null with ERROR_INVALID_PARAMETER when no such
// process runs, ERROR_ACCESS_DENIED for a host process outside the machine.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

// Ends a process at once (SIGKILL); its exit code becomes exitCode. FALSE with
// ERROR_ACCESS_DENIED when it has already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The host process id behind a process handle, 0 for anything else.
DWORD GetProcessId(HANDLE process);

}  // namespace win
