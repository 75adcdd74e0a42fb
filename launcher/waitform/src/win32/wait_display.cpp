#include <FL/Fl.H>
#include <FL/x.H>

#include "launcher/wait_form.h"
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

}  // namespace launcher
