/*
 * Fades a window by stepping an X window property that a compositing manager reads. FadeIn and
 * FadeOut first ask whether such a manager runs; without one the window simply appears or
 * disappears. Animate blocks its caller until the fade is over.
 */
#include "shell/window_fade.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <time.h>

#include <string>

namespace installer {

namespace {

void SetOpacity(Fl_Window& window, double opacity) {
    Window xid = fl_xid(&window);
    if (!xid) return;
    Atom atom = XInternAtom(fl_display, "_NET_WM_WINDOW_OPACITY", False);
    // Scaled to 32 bits: 0.5 becomes 2147483647. Xlib takes format 32 data as longs, so the
    // variable is an unsigned long even where that has 64 bits.
    unsigned long value = static_cast<unsigned long>(opacity * 0xFFFFFFFFul);
    if (opacity >= 1.0) {
        XDeleteProperty(fl_display, xid, atom);
    } else {
        XChangeProperty(fl_display, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }
    // Nothing in the fade loop reads events, so the buffered request is pushed out before the
    // sleep.
    XFlush(fl_display);
}

// Steps the opacity from one value to the other over the time. The program does nothing else
// meanwhile, as with the system's window animation.
double Seconds() {
    timespec now{};
    // A monotonic clock keeps a change of the system time from stretching or cutting the fade.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

void Animate(Fl_Window& window, double from, double to, int milliseconds) {
    const double total = milliseconds / 1000.0;
    const double start = Seconds();
    for (;;) {
        double elapsed = Seconds() - start;
        if (elapsed >= total) break;
        SetOpacity(window, from + (to - from) * (elapsed / total));
        timespec frame{0, 16 * 1000 * 1000};
        nanosleep(&frame, nullptr);
    }
    SetOpacity(window, to);
}

}  // namespace

bool DisplaySupportsOpacity() {
    fl_open_display();
    // A compositing manager owns one selection per screen, _NET_WM_CM_S0 for screen 0.
    std::string selection = "_NET_WM_CM_S" + std::to_string(fl_screen);
    Atom atom = XInternAtom(fl_display, selection.c_str(), False);
    return XGetSelectionOwner(fl_display, atom) != None;
}

void FadeIn(Fl_Window& window, int milliseconds) {
    if (!DisplaySupportsOpacity()) {
        window.show();
        return;
    }
    window.show();
    SetOpacity(window, 0.0);
    window.wait_for_expose();
    Fl::flush();
    Animate(window, 0.0, 1.0, milliseconds);
}

void FadeOut(Fl_Window& window, int milliseconds) {
    if (window.shown() && DisplaySupportsOpacity()) Animate(window, 1.0, 0.0, milliseconds);
    window.hide();
    Fl::flush();
}

}  // namespace installer
