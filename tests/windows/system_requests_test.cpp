// The installer's own top-level window, through which Windows asks it to end: hidden, of this
// process, refusing the session's end while a block lives and agreeing before and after,
// reporting a session that ends anyway, and turning WM_CLOSE (taskkill without /f) into a
// termination request. The questions come from another thread, as from the system, and are
// answered while this thread takes its pending requests, as the run's pending-events calls do.
#include <gtest/gtest.h>

#include <windows.h>

#include "unattended/system_requests.h"

namespace {

struct Question {
    HWND window;
    UINT message;
    WPARAM wParam;
    DWORD_PTR answer = 0;
    BOOL delivered = FALSE;
};

DWORD WINAPI Ask(void* parameter) {
    auto* q = static_cast<Question*>(parameter);
    q->delivered = SendMessageTimeoutW(q->window, q->message, q->wParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000,
                                       &q->answer) != 0;
    return 0;
}

DWORD_PTR AskFromOutside(HWND window, UINT message, WPARAM wParam = 0) {
    Question q{window, message, wParam};
    HANDLE thread = CreateThread(nullptr, 0, Ask, &q, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    while (WaitForSingleObject(thread, 5) == WAIT_TIMEOUT) installer::ReceiveSystemRequests();
    CloseHandle(thread);
    EXPECT_TRUE(q.delivered) << message;
    return q.answer;
}

BOOL CALLBACK TakeOwnRequestsWindow(HWND w, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (pid != GetCurrentProcessId() || lstrcmpW(name, L"BrennicSystemRequests") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

HWND OwnRequestsWindow() {
    HWND found = nullptr;
    EnumWindows(TakeOwnRequestsWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(OnDesktopSystemRequests, SessionEndIsRefusedOnlyWhileBlockedAndCloseIsATerminationRequest) {
    int sessionEnded = 0;
    installer::WatchSystemRequests(5, [&sessionEnded] { ++sessionEnded; });
    const HWND window = OwnRequestsWindow();
    ASSERT_NE(window, nullptr) << "no top-level window of the installer's own class";
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetParent(window), nullptr);

    EXPECT_EQ(AskFromOutside(window, WM_QUERYENDSESSION), static_cast<DWORD_PTR>(TRUE)) << "before the run";
    {
        const installer::SessionEndBlock run(installer::kInstallingReason);
        EXPECT_EQ(AskFromOutside(window, WM_QUERYENDSESSION), static_cast<DWORD_PTR>(FALSE)) << "during the run";
        {
            const installer::SessionEndBlock inner(installer::kInstallingReason);
        }
        EXPECT_EQ(AskFromOutside(window, WM_QUERYENDSESSION), static_cast<DWORD_PTR>(FALSE))
            << "an inner block that ended leaves the run's";
        AskFromOutside(window, WM_ENDSESSION, FALSE);
        EXPECT_EQ(sessionEnded, 0) << "the session goes on after a refusal";
    }
    EXPECT_EQ(AskFromOutside(window, WM_QUERYENDSESSION), static_cast<DWORD_PTR>(TRUE)) << "after the run";
    AskFromOutside(window, WM_ENDSESSION, TRUE);
    EXPECT_EQ(sessionEnded, 1);

    EXPECT_FALSE(installer::CancelRequested());
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    installer::ReceiveSystemRequests();
    EXPECT_TRUE(installer::CancelRequested());
    EXPECT_TRUE(IsWindow(window)) << "the window stays, to hear the session's end";
}

}  // namespace
