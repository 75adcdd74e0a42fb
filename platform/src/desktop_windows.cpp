#include "platform/desktop_windows.h"

namespace win {

HWND FindWindowExA(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }

BOOL GetClientRect(HWND, RECT* rect) {
    if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
    return FALSE;
}

int GetSystemMetrics(int index) { return index == SM_CXSMICON || index == SM_CYSMICON ? 16 : 0; }

BOOL SendMessageWithin(HWND, UINT, WPARAM, LPARAM, UINT) { return FALSE; }

}  // namespace win
