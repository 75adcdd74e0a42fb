// CreateProcessA, waiting and exit codes, WinExec, ShellExecuteA, Sleep, the tick count.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "process_internal.h"

namespace win {

namespace detail {

namespace {

// A result of -1, whether the build lacks the call or the kernel refuses it, is not fatal:
// WaitForSingleObject then sleeps between checks instead of polling the descriptor.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// A normal exit keeps only the low eight bits of the code, so exit(256) reads as 0. A death by
// signal has no exit code: the code comes from terminatedWith, else from the recorded termination,
// else it is 1.
void TakeStatus(ProcessObject& p, int status) {
    p.ended = true;
    if (WIFEXITED(status)) {
        p.exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
        std::optional<DWORD> recorded = p.terminatedWith ? p.terminatedWith : RecordedTermination(p.pid, p.startTime);
        p.exitCode = recorded ? *recorded : 1;
    }
}

}  // namespace

// A child needs no start time check: its pid cannot be reused until waitpid has collected it. For
// another process the descriptor must be opened first and the start time compared afterwards,
// since the open descriptor stays bound to one process.
ProcessObject::ProcessObject(pid_t pid_, unsigned long long startTime_, bool child_)
    : pid(pid_), startTime(startTime_), child(child_) {
    pidfd = OpenPidFd(pid);
    if (!child && pidfd >= 0 && ProcessStartTime(pid) != startTime) {
        // The pid was reused between the look and the open: this is not the process meant.
        ::close(pidfd);
        pidfd = -1;
        ended = true;
    }
}

ProcessObject::~ProcessObject() {
    if (child && !ended) {
        int status = 0;
        // With WNOHANG this collects a child that has already ended; 0 means it is still running.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            // Still running: somebody must collect it when it ends, or it would stay a zombie.
            pid_t p = pid;
            // The thread takes the pid by value because this object is gone by the time the child
            // ends.
            std::thread([p] {
                while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }
    if (pidfd >= 0) ::close(pidfd);
}

// Never blocks. The ended flag is final and guards the exit code: waitpid hands out a child's
// status only once, so a second call could not fetch it again.
bool PollProcessEnd(ProcessObject& p) {
    if (p.ended) return true;
    if (p.child) {
        int status = 0;
        pid_t r = ::waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid) {
            TakeStatus(p, status);
            return true;
        }
        // The status was already collected elsewhere, so the process counts as ended and exitCode
        // keeps the value it had.
        if (r < 0 && errno == ECHILD) {
            p.ended = true;
            return true;
        }
        return false;
    }
    // waitpid works only on children, so any other process is watched by its start time; a
    // different value means the pid is gone or belongs to a new process.
    if (ProcessStartTime(p.pid) == p.startTime) return false;
    p.ended = true;
    std::optional<DWORD> recorded = p.terminatedWith ? p.terminatedWith : RecordedTermination(p.pid, p.startTime);
    // The real status of a process that is not a child cannot be had here, so without a record the
    // code is 0, not the 1 that TakeStatus uses for a signal.
    p.exitCode = recorded ? *recorded : 0;
    return true;
}

}  // namespace detail

using detail::ProcessObject;

namespace {

// Gives null for a handle to another kind of object as well, so callers need only the one null
// check.
ProcessObject* AsProcess(HANDLE h) { return dynamic_cast<ProcessObject*>(FromHandle(h)); }

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Starts a command line detached; the Windows error code, 0 on success.
DWORD StartDetached(const std::string& commandLine, const std::string& hostDirectory) {
    DWORD error = 0;
    std::optional<detail::Program> program = detail::ResolveCommandLine(nullptr, commandLine, &error);
    if (!program) return error;
    detail::SpawnOptions options;
    options.detached = true;
    options.hostCurrentDirectory = hostDirectory;
    return detail::Spawn(*program, options, &error) > 0 ? 0 : error;
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void*, void*, BOOL, DWORD, LPVOID,
                    LPCSTR currentDirectory, STARTUPINFOA*, PROCESS_INFORMATION* processInformation) {
    // Checked before anything starts, because the new handles would have nowhere to go.
    if (processInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::string line = commandLine ? commandLine : "";
    if (line.empty() && (applicationName == nullptr || *applicationName == '\0')) return Fail(ERROR_INVALID_PARAMETER);
    detail::SpawnOptions options;
    if (currentDirectory != nullptr && *currentDirectory != '\0') {
        std::optional<std::string> host = paths::ToHost(currentDirectory);
        if (!host || ::access(host->c_str(), X_OK) != 0) return Fail(ERROR_DIRECTORY);
        options.hostCurrentDirectory = *host;
    }
    DWORD error = 0;
    std::optional<detail::Program> program = detail::ResolveCommandLine(applicationName, line, &error);
    if (!program) return Fail(error);
    pid_t pid = detail::Spawn(*program, options, &error);
    if (pid <= 0) return Fail(error);
    // Passing true makes this object responsible for collecting the child, in PollProcessEnd or in
    // the destructor.
    auto* process = new ProcessObject(pid, detail::ProcessStartTime(pid), true);
    processInformation->hProcess = process;
    processInformation->hThread = new detail::ThreadObject();
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    // On Linux the main thread's id equals the pid.
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A null value removes the variable, while an empty string sets it to empty.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return (value == nullptr ? ::unsetenv(name) : ::setenv(name, value, 1)) == 0 ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name == nullptr ? nullptr : std::getenv(name);
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const std::size_t length = std::strlen(value);
    // Too small a buffer is left untouched and the size needed is returned, terminator included.
    // For "abc", size 3 returns 4; size 4 copies four bytes and returns 3.
    if (buffer == nullptr || length >= size) return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, value, length + 1);
    // An empty value also returns 0; the cleared error tells it apart from a missing variable.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(length);
}

// The process is checked before the time left, so a timeout of 0 is a plain query and an ended
// process is reported even past the deadline.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ProcessObject* p = AsProcess(handle);
    if (p == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    int pause = 1;
    while (!detail::PollProcessEnd(*p)) {
        // INFINITE always has 1000 ms left, so it never reaches the timeout and ignores the
        // deadline.
        long long left = milliseconds == INFINITE
                             ? 1000
                             : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WAIT_TIMEOUT;
        // A pidfd turns readable when its process ends. The poll result is not needed, since the
        // loop asks PollProcessEnd again after a wakeup, a signal or at most a second.
        if (p->pidfd >= 0) {
            pollfd fd{p->pidfd, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, pause)));
            // Pauses grow 1, 2, 4, 8, 16, 32, then stay at 50 ms: short processes are noticed
            // quickly and long waits cost little.
            pause = std::min(pause * 2, 50);
        }
    }
    return WAIT_OBJECT_0;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    ProcessObject* p = AsProcess(process);
    if (p == nullptr || exitCode == nullptr) return Fail(ERROR_INVALID_HANDLE);
    *exitCode = detail::PollProcessEnd(*p) ? p->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetProcessId(HANDLE process) {
    ProcessObject* p = AsProcess(process);
    return p ? static_cast<DWORD>(p->pid) : 0;
}

// Callers of WinExec take any value above 31 as success, hence 33; failures must stay below that.
UINT WinExec(LPCSTR commandLine, UINT) {
    if (commandLine == nullptr || *commandLine == '\0') return 0;
    DWORD error = StartDetached(commandLine, std::string());
    if (error == 0) return 33;
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? static_cast<UINT>(error)
           : error == ERROR_BAD_EXE_FORMAT                               ? 11
                                                                         : 0;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
    // The returned HINSTANCE is only a number in pointer form: above 32 means success, anything
    // else is an error code.
    auto result = [](std::intptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
    if (file == nullptr || *file == '\0') return result(2);
    if (verb != nullptr && *verb != '\0' && std::strcmp(verb, "open") != 0) return result(31);  // no association
    std::string hostDirectory;
    if (directory != nullptr && *directory != '\0') {
        std::optional<std::string> host = paths::ToHost(directory);
        if (!host) return result(3);
        hostDirectory = *host;
    }
    // The file is one name, whatever blanks it holds: quote it for the command line.
    std::string commandLine = std::string("\"") + file + "\"";
    // Parameters are added unquoted so that they still split into separate arguments: file "a
    // b.exe" with "x y" passes x and y.
    if (parameters != nullptr && *parameters != '\0') commandLine += std::string(" ") + parameters;
    DWORD error = StartDetached(commandLine, hostDirectory);
    if (error == 0) return result(42);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return result(error);
    return result(error == ERROR_BAD_EXE_FORMAT ? 11 : 0);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        // pause returns after each handled signal, so only the loop makes the sleep endless.
        for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace win
