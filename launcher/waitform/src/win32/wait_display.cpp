#include <FL/Fl.H>
#include <FL/x.H>
#include <windows.h>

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

void ShapeWaitWindow(Fl_Window* window, const std::string& bits, int width, int height) {
    // The region is made of the bitmap's runs of visible pixels, row by row.
    const int rowBytes = (width + 7) / 8;
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            auto visible = [&](int px) {
                return (bits[static_cast<std::size_t>(y) * rowBytes + px / 8] >> (px % 8)) & 1;
            };
            while (x < width && !visible(x)) ++x;
            const int start = x;
            while (x < width && visible(x)) ++x;
            if (x > start) {
                HRGN run = ::CreateRectRgn(start, y, x, y + 1);
                ::CombineRgn(region, region, run, RGN_OR);
                ::DeleteObject(run);
            }
        }
    }
    // The window owns the region from here on.
    if (!::SetWindowRgn(fl_xid(window), region, true)) ::DeleteObject(region);
}

}  // namespace launcher
