// testservice: a tiny service program for the tests of the service control manager.
//
//   testservice [--pending] [--no-pause] [--start-delay=MS] [--exit-after=MS]
//
// Started as a service it reports RUNNING (after the delay), accepts stop, pause and continue
// and reports each change. --pending: it stays START_PENDING for good. --no-pause: it accepts
// stop only. --exit-after: the process ends on its own after that time without reporting.
// Each control received is appended to the file named by TESTSERVICE_LOG (a host path), if set.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/services.h"

namespace {

bool g_pending = false;
bool g_pause = true;
int g_startDelay = 0;
int g_exitAfter = -1;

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
    g_status.dwWaitHint = steady ? 0 : 1000;
    win::SetServiceStatus(g_handle, &g_status);
}

void Log(win::DWORD control) {
    if (const char* file = std::getenv("TESTSERVICE_LOG")) {
        if (std::FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "control %u\n", control);
            std::fclose(f);
        }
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
        _exit(3);
    }
    if (g_pending) {
        for (;;) win::Sleep(1000);
    }
    if (g_startDelay > 0) win::Sleep(static_cast<win::DWORD>(g_startDelay));
    std::unique_lock<std::mutex> lock(g_mutex);
    Report(win::SERVICE_RUNNING);
    g_changed.wait(lock, [] { return g_stop; });
    Report(win::SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pending") g_pending = true;
        else if (a == "--no-pause") g_pause = false;
        else if (a.rfind("--start-delay=", 0) == 0) g_startDelay = std::atoi(a.c_str() + 14);
        else if (a.rfind("--exit-after=", 0) == 0) g_exitAfter = std::atoi(a.c_str() + 13);
    }
    win::SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>("testservice"), ServiceMain}, {nullptr, nullptr}};
    if (!win::StartServiceCtrlDispatcherA(table)) {
        std::fprintf(stderr, "testservice: not started as a service (error %u)\n", win::GetLastError());
        return 1;
    }
    return 0;
}
