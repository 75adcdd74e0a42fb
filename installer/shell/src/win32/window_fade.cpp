// Fading on Windows: the window becomes a layered window whose alpha steps over the time.
#include "shell/window_fade.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>


namespace installer {

namespace {

// Needs the native handle, so before the window is shown the call does nothing. At full opacity
// the layered style is taken off instead of setting alpha 255; below it, 0.5 gives alpha 127.
void SetOpacity(Fl_Window& window, double opacity) {
    HWND hwnd = fl_xid(&window);
    if (hwnd == nullptr) return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (opacity >= 1.0) {
        if (style & WS_EX_LAYERED) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style & ~WS_EX_LAYERED);
        return;
    }
    if (!(style & WS_EX_LAYERED)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(opacity * 255.0), LWA_ALPHA);
}

// Opacity follows the elapsed time, not a count of steps, so a slow step does not lengthen the
// fade: from 0 to 1 over 200 ms, 50 ms in gives 0.25. A duration of 0 leaves the loop before the
// division.
void Animate(Fl_Window& window, double from, double to, int milliseconds) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= static_cast<ULONGLONG>(milliseconds)) break;
        SetOpacity(window, from + (to - from) * (static_cast<double>(elapsed) / milliseconds));
        Sleep(16);
    }
    SetOpacity(window, to);
}

}  // namespace

// Every Windows desktop composes layered windows.
bool DisplaySupportsOpacity() { return true; }

void FadeIn(Fl_Window& window, int milliseconds) {
    window.show();
    // Made transparent before the wait and the flush, so that the content is painted unseen.
    SetOpacity(window, 0.0);
    window.wait_for_expose();
    Fl::flush();
    Animate(window, 0.0, 1.0, milliseconds);
}

void FadeOut(Fl_Window& window, int milliseconds) {
    if (window.shown()) Animate(window, 1.0, 0.0, milliseconds);
    window.hide();
    Fl::flush();
}

}  // namespace installer
