// testservice: a tiny service program for the tests of the service control manager, built for
// the stand-in and as a Windows program.
//
//   testservice [--pending] [--no-pause] [--start-delay=MS] [--exit-after=MS]
//               [--stop-time=MS | --stop-never] [--progress=MS] [--wait-hint=MS]
//               [--linger=MS] [--write=FILE]
//
// Started as a service it reports RUNNING (after the delay), accepts stop, pause and continue
// and reports each change. --pending: it stays START_PENDING for good. --no-pause: it accepts
// stop only. --exit-after: the process ends on its own after that time without reporting.
// --stop-time: a stop stays STOP_PENDING that long before STOPPED is reported; --stop-never:
// for good. --progress: while start or stop pending, the checkpoint goes up every MS (without
// it, it stays where the first report put it). --wait-hint: the hint of the pending reports
// (1000 unless given). --linger: after reporting STOPPED the process goes on that long before
// it ends, as a server that still closes its files. --write: from the stop request until the
// process ends, a line is added to FILE (a path as this program's file calls take it) every
// step of the stop, and "closed" is the last thing written before the process ends.
// Each control received is appended to the file named by TESTSERVICE_LOG (a host path), if set.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/services.h"

namespace {

bool g_pending = false;
bool g_pause = true;
int g_startDelay = 0;
int g_exitAfter = -1;
int g_stopTime = 0;
bool g_stopNever = false;
int g_progress = 0;
win::DWORD g_waitHint = 1000;
int g_linger = 0;
std::string g_writeFile;

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_stop = false;
win::SERVICE_STATUS_HANDLE g_handle = nullptr;
win::SERVICE_STATUS g_status{};

void Report(win::DWORD state) {
    g_status.dwServiceType = win::SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    bool steady = state == win::SERVICE_RUNNING || state == win::SERVICE_PAUSED;
    g_status.dwControlsAccepted =
        steady ? (win::SERVICE_ACCEPT_STOP | (g_pause ? win::SERVICE_ACCEPT_PAUSE_CONTINUE : 0)) : 0;
    g_status.dwCheckPoint = steady || state == win::SERVICE_STOPPED ? 0 : g_status.dwCheckPoint + 1;
    g_status.dwWaitHint = steady ? 0 : g_waitHint;
    win::SetServiceStatus(g_handle, &g_status);
}

// Reports the same pending state again with the next checkpoint.
void Progress() {
    std::lock_guard<std::mutex> guard(g_mutex);
    Report(g_status.dwCurrentState);
}

void Log(win::DWORD control) {
    if (const char* file = std::getenv("TESTSERVICE_LOG")) {
        if (std::FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "control %u\n", control);
            std::fclose(f);
        }
    }
}

// One line more in the file written during the stop; each line is on disk when this returns.
void Write(const std::string& line) {
    if (g_writeFile.empty()) return;
    if (std::FILE* f = std::fopen(g_writeFile.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Stays pending `ms` (for good when negative) in steps of the progress interval, advancing the
// checkpoint after each step when progress is reported; a stop writes a line per step.
void Pending(int ms, bool stopping) {
    const int step = g_progress > 0 ? g_progress : 50;
    for (int waited = 0, n = 1; ms < 0 || waited < ms; waited += step, ++n) {
        win::Sleep(static_cast<win::DWORD>(step));
        if (g_progress > 0) Progress();
        if (stopping) Write("stopping " + std::to_string(n));
    }
}

void Handler(win::DWORD control) {
    Log(control);
    std::lock_guard<std::mutex> guard(g_mutex);
    switch (control) {
        case win::SERVICE_CONTROL_STOP:
            Report(win::SERVICE_STOP_PENDING);
            g_stop = true;
            g_changed.notify_all();
            break;
        case win::SERVICE_CONTROL_PAUSE: Report(win::SERVICE_PAUSED); break;
        case win::SERVICE_CONTROL_CONTINUE: Report(win::SERVICE_RUNNING); break;
        default: Report(g_status.dwCurrentState); break;
    }
}

void ServiceMain(win::DWORD argc, win::LPSTR* argv) {
    g_handle = win::RegisterServiceCtrlHandlerA(argc > 0 ? argv[0] : "", Handler);
    if (g_handle == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Report(win::SERVICE_START_PENDING);
    }
    if (g_exitAfter >= 0) {
        win::Sleep(static_cast<win::DWORD>(g_exitAfter));
        std::_Exit(3);
    }
    if (g_pending) {
        for (;;) win::Sleep(1000);
    }
    if (g_startDelay > 0) Pending(g_startDelay, false);
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        Report(win::SERVICE_RUNNING);
        g_changed.wait(lock, [] { return g_stop; });
    }
    Write("stop requested");
    Pending(g_stopNever ? -1 : g_stopTime, true);
    std::lock_guard<std::mutex> guard(g_mutex);
    Report(win::SERVICE_STOPPED);
}

int Number(const std::string& argument, std::size_t prefix) { return std::atoi(argument.c_str() + prefix); }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pending") g_pending = true;
        else if (a == "--no-pause") g_pause = false;
        else if (a == "--stop-never") g_stopNever = true;
        else if (a.rfind("--start-delay=", 0) == 0) g_startDelay = Number(a, 14);
        else if (a.rfind("--exit-after=", 0) == 0) g_exitAfter = Number(a, 13);
        else if (a.rfind("--stop-time=", 0) == 0) g_stopTime = Number(a, 12);
        else if (a.rfind("--progress=", 0) == 0) g_progress = Number(a, 11);
        else if (a.rfind("--wait-hint=", 0) == 0) g_waitHint = static_cast<win::DWORD>(Number(a, 12));
        else if (a.rfind("--linger=", 0) == 0) g_linger = Number(a, 9);
        else if (a.rfind("--write=", 0) == 0) g_writeFile = a.substr(8);
    }
    win::SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>("testservice"), ServiceMain}, {nullptr, nullptr}};
    if (!win::StartServiceCtrlDispatcherA(table)) {
        std::fprintf(stderr, "testservice: not started as a service (error %u)\n", win::GetLastError());
        return 1;
    }
    // The dispatcher returns once STOPPED is reported; the process may still have work to end.
    for (int waited = 0, n = 1; waited < g_linger; waited += 50, ++n) {
        win::Sleep(50);
        Write("closing " + std::to_string(n));
    }
    Write("closed");
    return 0;
}
