#include "unattended/system_requests.h"

#include <csignal>
#include <cstdlib>

namespace installer {

const char* const kInstallingReason = "正在安装Kanvio，请勿关机";

namespace {

volatile std::sig_atomic_t g_cancelRequested = 0;
volatile std::sig_atomic_t g_secondRequestExitCode = 0;

extern "C" void RequestCancel(int) {
    if (g_cancelRequested) std::_Exit(g_secondRequestExitCode);
    g_cancelRequested = 1;
}

}  // namespace

void WatchSystemRequests(int secondRequestExitCode, std::function<void()>) {
    g_secondRequestExitCode = secondRequestExitCode;
    std::signal(SIGINT, RequestCancel);
    std::signal(SIGTERM, RequestCancel);
}

bool CancelRequested() { return g_cancelRequested != 0; }

void WatchSessionEnd(std::function<void()>) {}

void ReceiveSystemRequests() {}

// The stand-in machine has no session that could end under the installer.
SessionEndBlock::SessionEndBlock(const std::string&) {}
SessionEndBlock::~SessionEndBlock() = default;

}  // namespace installer
