#include <FL/Fl.H>
#include <FL/x.H>

#include "launcher/wait_form.h"
#include "../wait_display.h"
#include "../wait_font.h"

namespace launcher {

// A Windows session always has its display.
bool OpenWaitDisplay() {
    static const bool opened = [] {
        SetupWaitFont();
        return true;
    }();
    return opened;
}

void ShapeWaitWindow(Fl_Window& window, const std::string&, int cornerEllipse) {
    // The system keeps the region it is given and frees it with the window.
    HRGN region = CreateRoundRectRgn(0, 0, window.w() + 1, window.h() + 1, cornerEllipse, cornerEllipse);
    if (region != nullptr && !SetWindowRgn(fl_xid(&window), region, true)) DeleteObject(region);
}

}  // namespace launcher
