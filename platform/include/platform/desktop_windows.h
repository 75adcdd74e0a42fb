// Other programs' windows on the desktop: found by their class along a chain of children,
// measured, and sent a message. The tray sweep (RefreshTrayIcons) is their one user.
//
// On Windows: the system's calls. A message to a window of another program is sent with a time
// limit and given up when that program hangs (SMTO_ABORTIFHUNG), so that a hung Explorer cannot
// stop the caller. On the stand-in: the machine's desktop holds no window of any program, so
// FindWindowExA finds nothing; the small-icon metrics are Windows' defaults at 96 dpi.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace win {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

struct RECT {
    LONG left, top, right, bottom;
};

constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

// The first top-level window (parent nullptr) or child of `parent` after `childAfter` (nullptr:
// from the first) whose class is `className` (and title `windowName`, when not null).
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);

BOOL GetClientRect(HWND window, RECT* rect);

int GetSystemMetrics(int index);

// Sends the message and waits for the window to handle it, at most `timeoutMs`; FALSE when the
// window's program hangs or the time ran out.
BOOL SendMessageWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs);

// The mouse position of WM_MOUSEMOVE: y in the high word, x in the low word.
constexpr LPARAM MakeMousePosition(int x, int y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}

}  // namespace win
