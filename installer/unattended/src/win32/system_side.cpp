#include "../system_side.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace installer {

namespace {

std::atomic<bool> g_cancelRequested{false};
std::atomic<int> g_secondRequestExitCode{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI RequestCancel(DWORD event) {
    if (g_cancelRequested.exchange(true)) ExitProcess(static_cast<UINT>(g_secondRequestExitCode.load()));
    // After a close, log-off or shut-down event the system ends the process as soon as the
    // handler returns: waiting here gives the run its next pending-events call, which logs the
    // cancel and ends the process with its exit code, within the system's grace period.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

std::string LogTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

void WatchCancelRequests(int secondRequestExitCode) {
    g_secondRequestExitCode = secondRequestExitCode;
    SetConsoleCtrlHandler(RequestCancel, TRUE);
}

bool CancelRequested() { return g_cancelRequested.load(); }

}  // namespace installer
