#include "platform/desktop_windows.h"

#include "system_calls.h"

namespace win {

static_assert(sizeof(win::WPARAM) == sizeof(::WPARAM) && sizeof(win::LPARAM) == sizeof(::LPARAM));

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    return ::FindWindowExA(static_cast<::HWND>(parent), static_cast<::HWND>(childAfter), className, windowName);
}

BOOL GetClientRect(HWND window, RECT* rect) {
    ::RECT r{};
    const ::BOOL ok = ::GetClientRect(static_cast<::HWND>(window), &r);
    if (rect != nullptr) *rect = RECT{r.left, r.top, r.right, r.bottom};
    return ok ? TRUE : FALSE;
}

// The programs' manifests declare no DPI awareness: above 100 % scaling Windows gives them the
// metrics, and the client rectangles of other programs' windows, in 96-dpi units, while a
// message's mouse position reaches the (DPI-aware) tray unscaled. There the sweep covers the
// toolbar's first cells only; Wine does not scale.
int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

BOOL SendMessageWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs) {
    ::DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(static_cast<::HWND>(window), message, static_cast<::WPARAM>(wParam),
                                 static_cast<::LPARAM>(lParam), SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs, &result) != 0
               ? TRUE
               : FALSE;
}

}  // namespace win
