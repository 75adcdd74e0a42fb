// The service program's side: dispatcher, control handler, status reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "process_internal.h"
#include "service_internal.h"

namespace win {

namespace {

// Runs inside the service's own process and connects it to the manager. The dispatcher takes the
// service name from the environment, opens the control FIFO, marks the shared state connected,
// starts the service main on a thread of its own and then passes control words to the registered
// handler. Status reports go into the shared state, and a report of SERVICE_STOPPED also posts a
// quit word that ends the dispatcher. The mutex covers the fields shared by these threads, while
// the state file needs the machine lock.
struct ServiceProgram {
    std::mutex mutex;
    std::string name;  // set once the dispatcher has connected
    LPHANDLER_FUNCTION handler = nullptr;
    int controlFd = -1;
};

// One instance serves the process, and its address doubles as the status handle.
ServiceProgram& Program() {
    static ServiceProgram program;
    return program;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// A negative descriptor means that no dispatcher is listening. A failed write is ignored.
void PostControl(int fd, DWORD word) {
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, &word, sizeof word);
    (void)ignored;
}

}  // namespace

// Blocks until the service has stopped, so the service main needs its own thread.
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) {
    if (table == nullptr || table[0].lpServiceProc == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const char* started = std::getenv(detail::kServiceNameVariable);
    // Without this variable the program was not started by StartServiceA, for instance when run by
    // hand.
    if (started == nullptr || *started == '\0') return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    std::string name = started;
    // A program that hosts one service runs it whatever its table calls it; a shared one runs
    // the entry of the started name.
    LPSERVICE_MAIN_FUNCTIONA main = table[0].lpServiceProc;
    for (const SERVICE_TABLE_ENTRYA* e = table; e->lpServiceProc != nullptr; ++e)
        if (e->lpServiceName != nullptr && text::EqualsIgnoreCase(e->lpServiceName, name)) main = e->lpServiceProc;

    std::string fifo = detail::ServiceControlPath(name);
    int fd = -1;
    {
        // The lock spans the check, the FIFO and the write, so StartServiceA finds the service
        // either unconnected or with its FIFO ready.
        machine::Lock lock;
        detail::ServiceState state = detail::ReadServiceState(name);
        if (state.status.dwCurrentState != SERVICE_START_PENDING || state.connected)
            return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) != 0) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        // Read and write: the FIFO never reports an end while this program lives.
        fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        // The program records itself, since it may get here before StartServiceA has stored the
        // pid.
        state.pid = ::getpid();
        state.startTime = detail::ProcessStartTime(state.pid);
        state.connected = true;
        detail::WriteServiceState(name, state);
    }
    {
        // This must precede the worker thread: RegisterServiceCtrlHandlerA refuses callers while
        // the name is empty.
        std::lock_guard<std::mutex> guard(Program().mutex);
        Program().name = name;
        Program().controlFd = fd;
    }

    // By Windows convention the first argument is the service name.
    std::vector<std::string> args{name};
    if (const char* extra = std::getenv(detail::kServiceArgsVariable); extra != nullptr && *extra != '\0') {
        std::string all = extra;
        std::size_t start = 0;
        // Empty pieces are kept: "a", 0x1F, 0x1F, "b" gives "a", "" and "b".
        while (true) {
            std::size_t sep = all.find('\x1f', start);
            args.push_back(all.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
            if (sep == std::string::npos) break;
            start = sep + 1;
        }
    }
    // The lambda holds its own copy of args, and argv points into those strings, so they live
    // until the service main returns. The closing null pointer is not counted in the length
    // passed.
    std::thread worker([main, args]() mutable {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        main(static_cast<DWORD>(args.size()), argv.data());
    });
    // The service main may return while the service goes on running; the quit word, not the end of
    // this thread, finishes the dispatcher.
    worker.detach();

    while (true) {
        DWORD control = 0;
        ssize_t n = ::read(fd, &control, sizeof control);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof control)) break;
        if (control == detail::kDispatcherQuit) break;
        LPHANDLER_FUNCTION handler;
        {
            // The handler is copied out and called without the mutex, because it normally calls
            // SetServiceStatus, which locks the same mutex and would deadlock.
            std::lock_guard<std::mutex> guard(Program().mutex);
            handler = Program().handler;
        }
        if (handler != nullptr) handler(control);
        machine::Lock lock;
        // Writing the state here would bring back the file of a removed service.
        if (::access(detail::ServiceStatePath(name).c_str(), F_OK) != 0) continue;  // deleted meanwhile
        detail::ServiceState state = detail::ReadServiceState(name);
        // Counted after the handler returns, and also when there is none, since ControlService
        // waits for this number to rise.
        ++state.handled;
        detail::WriteServiceState(name, state);
    }
    {
        std::lock_guard<std::mutex> guard(Program().mutex);
        Program().controlFd = -1;
    }
    ::close(fd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Succeeds only after the dispatcher has connected, and only for the name it was started under. A
// later call replaces the handler.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR serviceName, LPHANDLER_FUNCTION handler) {
    std::lock_guard<std::mutex> guard(Program().mutex);
    if (Program().name.empty() || serviceName == nullptr || !text::EqualsIgnoreCase(serviceName, Program().name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    Program().handler = handler;
    return &Program();
}

// Replaces the whole reported status but leaves pid, start time and handled count alone.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, const SERVICE_STATUS* status) {
    if (statusHandle != &Program() || status == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED)
        return Fail(ERROR_INVALID_DATA);
    std::string name;
    int fd;
    {
        std::lock_guard<std::mutex> guard(Program().mutex);
        name = Program().name;
        fd = Program().controlFd;
    }
    bool stopped = status->dwCurrentState == SERVICE_STOPPED;
    {
        machine::Lock lock;
        detail::ServiceState state = detail::ReadServiceState(name);
        state.status = *status;
        if (stopped) {
            // A stopped service takes no controls, whatever the program passed in.
            state.status.dwControlsAccepted = 0;
            state.connected = false;
            ::unlink(detail::ServiceControlPath(name).c_str());
        }
        // Completes a DeleteService that came while the service was running.
        if (stopped && state.deletePending) {
            detail::DeleteRegistration(name);
            detail::RemoveServiceState(name);
        } else {
            detail::WriteServiceState(name, state);
        }
    }
    // The FIFO's name is gone by now, but the open descriptor still works. Called from the
    // handler, this word waits in the FIFO until the handler has returned and its control has been
    // counted.
    if (stopped) PostControl(fd, detail::kDispatcherQuit);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace win
