#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "launcher/wait_form.h"
#include "wait_display.h"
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

void ShapeWaitWindow(Fl_Window* window, const std::string& bits, int width, int height) {
    // The region is given to the X server as the window's bounding shape, so the corners are
    // cut from the live window itself.
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(fl_display, &eventBase, &errorBase)) return;
    const Window xid = fl_xid(window);
    Pixmap mask = XCreateBitmapFromData(fl_display, xid, bits.data(), width, height);
    if (mask == None) return;
    XShapeCombineMask(fl_display, xid, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(fl_display, mask);
    XFlush(fl_display);
}

}  // namespace launcher
