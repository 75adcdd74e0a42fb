// The tray sweep against a tray of this test's own: windows of the classes that the system's
// tray is made of, in its chain (Shell_TrayWnd -> TrayNotifyWnd -> SysPager -> ToolbarWindow32,
// and the overflow area NotifyIconOverflowWindow -> ToolbarWindow32), the toolbars recording
// each WM_MOUSEMOVE and its position. A decoy Shell_TrayWnd without the chain below it comes
// first, as a desktop's other tray windows may (Wine's own among them).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/old_programs.h"
#include "platform/desktop_windows.h"

#include <windows.h>

namespace {

std::map<HWND, std::vector<std::pair<int, int>>> g_moves;

LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x0200 /* WM_MOUSEMOVE */) {
        EXPECT_EQ(wParam, 0u) << "no key flags";
        g_moves[window].emplace_back(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class TestTray {
public:
    TestTray() {
        for (const char* name : {"Shell_TrayWnd", "TrayNotifyWnd", "SysPager", "ToolbarWindow32",
                                 "NotifyIconOverflowWindow"}) {
            WNDCLASSA c{};
            c.lpfnWndProc = std::string(name) == "ToolbarWindow32" ? ToolbarProc : DefWindowProcA;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = name;
            RegisterClassA(&c);
        }
        // Created last, so that it comes first in the z order.
        tray_ = Top("Shell_TrayWnd", 800, 40);
        HWND notify = Child(tray_, "TrayNotifyWnd", 200, 40);
        HWND pager = Child(notify, "SysPager", 150, 40);
        toolbar_ = Child(pager, "ToolbarWindow32", 100, 40);
        overflow_ = Top("NotifyIconOverflowWindow", 60, 60);
        overflowToolbar_ = Child(overflow_, "ToolbarWindow32", 60, 60);
        decoy_ = Top("Shell_TrayWnd", 800, 40);
    }
    ~TestTray() {
        for (HWND w : {decoy_, overflow_, tray_}) DestroyWindow(w);
    }

    HWND toolbar_, overflowToolbar_;

private:
    static HWND Top(const char* name, int w, int h) {
        return CreateWindowExA(WS_EX_TOOLWINDOW, name, nullptr, WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    static HWND Child(HWND parent, const char* name, int w, int h) {
        return CreateWindowExA(0, name, nullptr, WS_CHILD, 0, 0, w, h, parent, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
    }
    HWND tray_, overflow_, decoy_;
};

// The cell centres as the sweep visits them, row by row.
std::vector<std::pair<int, int>> Grid(int right, int bottom) {
    const int cx = GetSystemMetrics(win::SM_CXSMICON);
    const int cy = GetSystemMetrics(win::SM_CYSMICON);
    std::vector<std::pair<int, int>> cells;
    for (int y = cx / 2; y < bottom; y += cy)
        for (int x = cy / 2; x < right; x += cx) cells.emplace_back(x, y);
    return cells;
}

TEST(OnDesktopTraySweep, MovesTheMouseOverEveryIconCellOfBothToolbars) {
    TestTray tray;
    ASSERT_NE(tray.toolbar_, nullptr);
    ASSERT_NE(tray.overflowToolbar_, nullptr);
    EXPECT_EQ(installer::FindTrayToolbars(), (std::vector<win::HWND>{tray.toolbar_, tray.overflowToolbar_}));
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSMICON), GetSystemMetrics(win::SM_CXSMICON));

    g_moves.clear();
    installer::RefreshTrayIcons();
    EXPECT_EQ(g_moves[tray.toolbar_], Grid(100, 40));
    EXPECT_EQ(g_moves[tray.overflowToolbar_], Grid(60, 60));
    EXPECT_EQ(g_moves.size(), 2u) << "no other window was swept";
    ASSERT_FALSE(g_moves[tray.toolbar_].empty());
    EXPECT_EQ(g_moves[tray.toolbar_].front(), std::make_pair(GetSystemMetrics(win::SM_CYSMICON) / 2, GetSystemMetrics(win::SM_CXSMICON) / 2));
}

}  // namespace
