/*
 * Formats local time for log lines and turns SIGINT and SIGTERM into a flag read through
 * CancelRequested, so a first request interrupts nothing by itself.
 */
#include "system_side.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace installer {

namespace {

volatile std::sig_atomic_t g_cancelRequested = 0;
volatile std::sig_atomic_t g_secondRequestExitCode = 0;

extern "C" void RequestCancel(int) {
    // _Exit skips atexit handlers and static destructors, which must not run inside a signal
    // handler.
    if (g_cancelRequested) std::_Exit(g_secondRequestExitCode);
    g_cancelRequested = 1;
}

}  // namespace

std::string LogTimeStamp() {
    // <chrono> cannot be built with the GBK execution character set.
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    const long millis = now.tv_nsec / 1000000;
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Overwrites strftime's terminator; 7000000 ns becomes .007.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

void WatchCancelRequests(int secondRequestExitCode) {
    // Stored before the handlers are installed, so they never see an unset code.
    g_secondRequestExitCode = secondRequestExitCode;
    std::signal(SIGINT, RequestCancel);
    std::signal(SIGTERM, RequestCancel);
}

bool CancelRequested() { return g_cancelRequested != 0; }

}  // namespace installer
