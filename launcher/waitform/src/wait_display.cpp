#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include "launcher/wait_form.h"
#include "wait_font.h"

namespace launcher {

bool OpenWaitDisplay() {
    static int opened = -1;
    if (opened < 0) {
        // FLTK ends the process when it cannot open a display; ask first.
        Display* display = XOpenDisplay(nullptr);
        opened = display != nullptr ? 1 : 0;
        if (display != nullptr) {
            fl_open_display(display);
            SetupWaitFont();
        }
    }
    return opened == 1;
}

}  // namespace launcher
