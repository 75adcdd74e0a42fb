// The controlling side of the service control manager: connections, registrations, start,
// control, status.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sockets.h"
#include "process_internal.h"
#include "service_internal.h"

namespace win {

// Carries out the caller's requests on services, which run as separate processes. A handle holds
// just a kind and a name, and the set of live handles belongs to this process; registrations live
// in the registry and run state in a file shared under the machine lock, so calls read them
// afresh. Starting writes a pending state, spawns the program and polls until its dispatcher has
// marked itself connected. Controlling writes one word into the program's FIFO and polls until the
// count of handled controls rises. The machine lock has to be released before such a wait, or the
// program could not write the state being waited for.
struct ScObject {
    bool manager = true;
    std::string name;  // a service's registered name
};

namespace {

using detail::CurrentServiceState;
using detail::ServiceState;

// Guards the set of live handles and nothing else; the state of services is under the machine
// lock. As a function static it is built on first use, even if that comes from another static's
// constructor.
std::mutex& HandleMutex() {
    static std::mutex m;
    return m;
}
// Callers must hold HandleMutex while they use the returned set.
std::unordered_set<ScObject*>& LiveHandles() {
    static std::unordered_set<ScObject*> handles;
    return handles;
}

// The set does not own the object: CloseServiceHandle takes it out and deletes it.
SC_HANDLE NewHandle(bool manager, std::string name) {
    auto* h = new ScObject{manager, std::move(name)};
    std::lock_guard<std::mutex> guard(HandleMutex());
    LiveHandles().insert(h);
    return h;
}

// Looks the pointer up without reading through it, so a closed or made-up handle is refused
// instead of dereferenced.
bool IsLive(SC_HANDLE h) {
    std::lock_guard<std::mutex> guard(HandleMutex());
    return h != nullptr && LiveHandles().count(h) != 0;
}

// IsLive has to come first in the condition, because h->manager may be read only from a live
// object. A handle of the wrong kind gives null just like a dead one, and callers report both as
// ERROR_INVALID_HANDLE.
ScObject* Manager(SC_HANDLE h) { return IsLive(h) && h->manager ? h : nullptr; }
ScObject* Service(SC_HANDLE h) { return IsLive(h) && !h->manager ? h : nullptr; }

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

SC_HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return nullptr;
}

// The buffer starts zeroed and its last byte is withheld from gethostname, so a cut-off name still
// ends in a zero.
std::string ThisMachineName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
}

// The registered type replaces the one the program reported. If the registration is already gone,
// the type in the state stays.
SERVICE_STATUS StatusOf(const std::string& name, const ServiceState& state) {
    SERVICE_STATUS status = state.status;
    if (std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(name)) status.dwServiceType = r->type;
    return status;
}

// Tests the condition before the clock, so done runs at least once even with a zero limit. Callers
// must not hold the machine lock here; the conditions they pass take it afresh in each round.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

constexpr std::chrono::seconds kProgramTimeout{30};

}  // namespace

// Only the local machine is served, under its own name or a loopback form. The requested access is
// ignored.
SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD) {
    if (machineName != nullptr && *machineName != '\0') {
        std::string name = machineName;
        // The literal is two backslashes, so "\\localhost" is compared as "localhost".
        if (name.rfind("\\\\", 0) == 0) name = name.substr(2);
        if (!text::EqualsIgnoreCase(name, ThisMachineName()) && !text::EqualsIgnoreCase(name, "localhost") &&
            name != "127.0.0.1" && name != ".")
            return FailHandle(RPC_S_SERVER_UNAVAILABLE);
    }
    if (databaseName != nullptr && *databaseName != '\0' && !text::EqualsIgnoreCase(databaseName, "ServicesActive"))
        return FailHandle(ERROR_DATABASE_DOES_NOT_EXIST);
    SetLastError(ERROR_SUCCESS);
    return NewHandle(true, "");
}

// The unnamed parameters are ignored. The machine lock is held from the name check to the removal
// of old state, so two processes cannot both find the name free. CurrentServiceState and
// WriteRegistration take the lock again inside, so it has to stay re-entrant.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD, DWORD serviceType,
                         DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR, DWORD*, LPCSTR,
                         LPCSTR serviceStartName, LPCSTR) {
    if (Manager(manager) == nullptr) return FailHandle(ERROR_INVALID_HANDLE);
    if (serviceName == nullptr || *serviceName == '\0' || std::strlen(serviceName) > 256 ||
        std::strpbrk(serviceName, "\\/") != nullptr)
        return FailHandle(ERROR_INVALID_NAME);
    if (binaryPathName == nullptr || *binaryPathName == '\0') return FailHandle(ERROR_INVALID_PARAMETER);
    std::string name = serviceName;
    machine::Lock lock;
    if (detail::ReadRegistration(name)) {
        // This call can itself complete a pending deletion when the process has died, which is why
        // the registration is read a second time below.
        ServiceState state = CurrentServiceState(name);
        if (!detail::ReadRegistration(name)) {
            // It was marked for deletion and has just been found stopped: the name is free now.
        } else {
            return FailHandle(state.deletePending ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        }
    }
    std::string display = (displayName != nullptr && *displayName != '\0') ? displayName : name;
    std::string account = (serviceStartName != nullptr && *serviceStartName != '\0') ? serviceStartName : "LocalSystem";
    DWORD rc = detail::WriteRegistration(name, display, serviceType, startType, errorControl, binaryPathName, account);
    if (rc != ERROR_SUCCESS) return FailHandle(rc);
    // A state file left under this name would hand the new service an old pid or exit code.
    // Without a file it reads as stopped.
    detail::RemoveServiceState(name);
    SetLastError(ERROR_SUCCESS);
    return NewHandle(false, name);
}

// The handle keeps the spelling found in the registry, not the caller's. An unreadable registry is
// reported with its own error and not as a missing service.
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD) {
    if (Manager(manager) == nullptr) return FailHandle(ERROR_INVALID_HANDLE);
    if (serviceName == nullptr || *serviceName == '\0') return FailHandle(ERROR_INVALID_NAME);
    DWORD error = ERROR_SUCCESS;
    std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(serviceName, &error);
    if (!r) return FailHandle(error != ERROR_SUCCESS ? error : ERROR_SERVICE_DOES_NOT_EXIST);
    SetLastError(ERROR_SUCCESS);
    return NewHandle(false, r->name);
}

// A stopped service goes at once, a running one is only marked. Handles to it stay open either
// way, and DeleteService or StartServiceA on them then fails with ERROR_SERVICE_MARKED_FOR_DELETE
// because the registration is gone.
BOOL DeleteService(SC_HANDLE service) {
    ScObject* s = Service(service);
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    machine::Lock lock;
    if (!detail::ReadRegistration(s->name)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    ServiceState state = CurrentServiceState(s->name);
    if (state.deletePending) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    // A program that has reported SERVICE_STOPPED but has not exited yet still has a pid; it
    // counts as not running.
    bool running = state.pid != 0 && state.status.dwCurrentState != SERVICE_STOPPED;
    if (!running) {
        detail::DeleteRegistration(s->name);
        detail::RemoveServiceState(s->name);
    } else {
        // The deletion is completed by SetServiceStatus when the program reports SERVICE_STOPPED,
        // or by CurrentServiceState when its process is found dead.
        state.deletePending = true;
        detail::WriteServiceState(s->name, state);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Works in three steps: claim the service as start pending under the lock, spawn without the lock,
// then record the process and wait for its dispatcher. The pending state written first makes a
// second StartServiceA fail with ERROR_SERVICE_ALREADY_RUNNING, and it is also what the dispatcher
// demands before it connects.
BOOL StartServiceA(SC_HANDLE service, DWORD numArgs, LPCSTR* args) {
    ScObject* s = Service(service);
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    std::string name = s->name;
    detail::Program program;
    {
        machine::Lock lock;
        std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(name);
        if (!r) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
        ServiceState state = CurrentServiceState(name);
        if (state.deletePending) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
        if (state.status.dwCurrentState != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
        if (r->start == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
        DWORD error = 0;
        std::optional<detail::Program> resolved = detail::ResolveCommandLine(nullptr, r->imagePath, &error);
        if (!resolved) return Fail(error);
        program = *resolved;
        // A fresh state drops the pid, exit codes and connected flag of the previous run.
        ServiceState pending;
        pending.status.dwServiceType = r->type;
        pending.status.dwCurrentState = SERVICE_START_PENDING;
        pending.status.dwWaitHint = 2000;
        // The count carries on across runs: a ControlService call still waiting for it to pass an
        // earlier value would otherwise see it fall back to 0.
        pending.handled = state.handled;
        detail::WriteServiceState(name, pending);
    }

    // Spawned outside the lock: a built-in program runs in a copy of this process.
    detail::SpawnOptions options;
    options.detached = true;
    options.outputFile = detail::ServiceLogPath(name);
    options.environment[detail::kServiceNameVariable] = name;
    std::string joined;
    // Arguments travel in one variable, separated by the byte 0x1F, and the dispatcher splits them
    // again. "a" and "b" become "a", 0x1F, "b"; a null argument becomes an empty one.
    for (DWORD i = 0; args != nullptr && i < numArgs; ++i) {
        if (i > 0) joined += '\x1f';
        joined += args[i] ? args[i] : "";
    }
    options.environment[detail::kServiceArgsVariable] = joined;
    DWORD error = 0;
    pid_t pid = detail::Spawn(program, options, &error);
    // Pid and start time together identify the process, since the system may give the pid to
    // another one later. A start time of 0 is taken below to mean that the process has ended.
    unsigned long long startTime = pid > 0 ? detail::ProcessStartTime(pid) : 0;
    {
        machine::Lock lock;
        // The state is read again because the program may have connected since the spawn. In that
        // case it has stored its own pid and start time, and they are left as they are.
        ServiceState state = detail::ReadServiceState(name);
        if (pid <= 0) {
            state.status.dwCurrentState = SERVICE_STOPPED;
            detail::WriteServiceState(name, state);
            return Fail(error ? error : ERROR_FILE_NOT_FOUND);
        }
        if (!state.connected) {
            if (startTime == 0) {
                // The program has already ended without ever connecting.
                state.status.dwCurrentState = SERVICE_STOPPED;
                state.status.dwWin32ExitCode = ERROR_SERVICE_REQUEST_TIMEOUT;
                state.pid = 0;
                detail::WriteServiceState(name, state);
                return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
            }
            state.pid = pid;
            state.startTime = startTime;
            detail::WriteServiceState(name, state);
        }
    }
    // Windows waits until the program has reached its dispatcher, and gives up after 30 s.
    bool connected = WaitUntil(
        [&] {
            // CurrentServiceState also notices a process that died, so a crash at startup ends the
            // wait early instead of using up the 30 seconds.
            ServiceState state = CurrentServiceState(name);
            return state.connected || state.pid == 0 || state.status.dwCurrentState == SERVICE_STOPPED;
        },
        kProgramTimeout);
    ServiceState state = CurrentServiceState(name);
    // The wait also succeeds when the program has died or stopped, so its result alone does not
    // prove a connection.
    if (connected && state.connected) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // The start time is compared first so that a process which has since received the same pid is
    // not killed.
    if (state.pid != 0 && detail::ProcessStartTime(state.pid) == state.startTime) ::kill(state.pid, SIGKILL);
    {
        machine::Lock lock;
        ServiceState stopped = detail::ReadServiceState(name);
        stopped.status.dwCurrentState = SERVICE_STOPPED;
        stopped.status.dwWin32ExitCode = ERROR_SERVICE_REQUEST_TIMEOUT;
        // With the pid cleared, CurrentServiceState no longer looks for the process that was given
        // up.
        stopped.pid = 0;
        stopped.startTime = 0;
        detail::WriteServiceState(name, stopped);
    }
    return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
}

// The status is filled in before the checks on the control, so a refused caller still learns the
// current state. The order of checks decides the error: stopped first, then what the service
// accepts, then whether the code exists, then whether the program can be reached.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    ScObject* s = Service(service);
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    ServiceState state = CurrentServiceState(s->name);
    *status = StatusOf(s->name, state);
    DWORD current = state.status.dwCurrentState;
    if (current == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
    // Answered from the stored state; the program's handler is not called for it.
    if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
    // The error depends on the state: with stop not accepted, a service still starting gives
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL, one that is running gives ERROR_INVALID_SERVICE_CONTROL.
    if (control == SERVICE_CONTROL_STOP && (state.status.dwControlsAccepted & SERVICE_ACCEPT_STOP) == 0)
        return Fail(current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                                                                                       : ERROR_INVALID_SERVICE_CONTROL);
    if ((control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE) &&
        (state.status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) == 0)
        return Fail(current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                                                                                       : ERROR_INVALID_SERVICE_CONTROL);
    // Codes 128 to 255 are the service's own, so 128 passes and 127 or 256 does not.
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_PAUSE && control != SERVICE_CONTROL_CONTINUE &&
        control != SERVICE_CONTROL_SHUTDOWN && (control < 128 || control > 255))
        return Fail(ERROR_INVALID_PARAMETER);
    if (current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING || !state.connected)
        return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    // With O_NONBLOCK, opening a FIFO that has no reader fails at once; without it the call would
    // hang until one appeared.
    int fd = ::open(detail::ServiceControlPath(s->name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    DWORD word = control;
    // A word this small enters the FIFO in one piece, so controls from several callers cannot mix.
    // The dispatcher reads in the same size.
    ssize_t n = ::write(fd, &word, sizeof word);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof word)) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    // The handler runs before ControlService returns, as on Windows: wait for it to finish.
    unsigned long long before = state.handled;
    // The comparison uses the count read before the write: if it was 7, reaching 8 ends the wait.
    // Pid 0 ends it as well, when the program has died or the service was deleted and its state
    // file is gone.
    WaitUntil(
        [&] {
            ServiceState now = CurrentServiceState(s->name);
            return now.handled > before || now.pid == 0;
        },
        kProgramTimeout);
    *status = StatusOf(s->name, CurrentServiceState(s->name));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Asking for the status can change it: a service whose process has died is stored as stopped
// first.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    ScObject* s = Service(service);
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *status = StatusOf(s->name, CurrentServiceState(s->name));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded) {
    ScObject* s = Service(service);
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (infoLevel != SC_STATUS_PROCESS_INFO) return Fail(ERROR_INVALID_LEVEL);
    if (bytesNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS)) {
        *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    ServiceState state = CurrentServiceState(s->name);
    SERVICE_STATUS status = StatusOf(s->name, state);
    SERVICE_STATUS_PROCESS process{status.dwServiceType, status.dwCurrentState,     status.dwControlsAccepted,
                                   status.dwWin32ExitCode, status.dwServiceSpecificExitCode, status.dwCheckPoint,
                                   status.dwWaitHint,     0,                              0};
    // A program that has reported SERVICE_STOPPED may still be ending: as on Windows, a stopped
    // service has no process id.
    if (status.dwCurrentState != SERVICE_STOPPED) process.dwProcessId = static_cast<DWORD>(state.pid);
    std::memcpy(buffer, &process, sizeof process);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Erasing under the mutex lets one caller win: a second close finds nothing and fails, so the
// object is deleted once. The service itself is not touched.
BOOL CloseServiceHandle(SC_HANDLE handle) {
    {
        std::lock_guard<std::mutex> guard(HandleMutex());
        if (handle == nullptr || LiveHandles().erase(handle) == 0) return Fail(ERROR_INVALID_HANDLE);
    }
    delete handle;
    return TRUE;
}

}  // namespace win
