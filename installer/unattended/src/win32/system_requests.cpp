#include "unattended/system_requests.h"

#include <windows.h>

#include "common/exit_record.h"
#include "platform/gbk.h"

namespace installer {

const char* const kInstallingReason = "正在安装Kanvio，请勿关机";

namespace {

// Everything runs on the GUI thread: the window's procedure is called from its message calls.
bool g_watchTermination = false;
bool g_cancelRequested = false;
int g_secondRequestExitCode = 0;
std::function<void()> g_sessionEnded;
int g_blocks = 0;
HWND g_window = nullptr;

constexpr wchar_t kClassName[] = L"BrennicSystemRequests";

LRESULT CALLBACK RequestsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Not passed on: DefWindowProc would destroy the window, and the session's end
            // would then go unheard.
            if (!g_watchTermination) return 0;
            if (g_cancelRequested) common::EndProcessNow(g_secondRequestExitCode);
            g_cancelRequested = true;
            return 0;
        case WM_QUERYENDSESSION:
            // Windows Vista and later do not let a program without a visible window refuse
            // (with /VERYSILENT it is ended after the system's wait, and WM_ENDSESSION comes
            // first); a program with one is listed with its reason, and the user decides. Wine
            // asks every top-level window and ends the session only when all agree.
            return g_blocks > 0 ? win::FALSE : win::TRUE;
        case WM_ENDSESSION:
            if (wParam && g_sessionEnded) g_sessionEnded();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

void WatchSystemRequests(int secondRequestExitCode, std::function<void()> sessionEnded) {
    g_secondRequestExitCode = secondRequestExitCode;
    g_watchTermination = true;
    WatchSessionEnd(std::move(sessionEnded));
}

void WatchSessionEnd(std::function<void()> sessionEnded) {
    g_sessionEnded = std::move(sessionEnded);
    if (g_window != nullptr) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RequestsWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    // A top-level window, never shown: a message-only window (parent HWND_MESSAGE) would be
    // neither enumerated by taskkill nor asked at the session's end.
    g_window = CreateWindowExW(0, kClassName, L"Brennic", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
}

bool CancelRequested() { return g_cancelRequested; }

void ReceiveSystemRequests() {
    if (g_window == nullptr) return;
    // Messages sent to the thread's windows (the session's questions) are delivered inside
    // PeekMessage; the posted ones (WM_CLOSE) are taken from the queue of this window only, so
    // that the toolkit's own messages stay for its loop.
    MSG message;
    while (PeekMessageW(&message, g_window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

SessionEndBlock::SessionEndBlock(const std::string& gbkReason) {
    if (g_blocks++ > 0 || g_window == nullptr) return;
    const std::u16string reason = win::text::GbkToUtf16(gbkReason);
    // Wine does not implement the reasons (FALSE, ERROR_CALL_NOT_IMPLEMENTED); the refusal
    // itself is the answer to WM_QUERYENDSESSION above, on Windows and Wine alike.
    ShutdownBlockReasonCreate(g_window, reinterpret_cast<const wchar_t*>(reason.c_str()));
}

SessionEndBlock::~SessionEndBlock() {
    if (--g_blocks > 0 || g_window == nullptr) return;
    ShutdownBlockReasonDestroy(g_window);
}

}  // namespace installer
