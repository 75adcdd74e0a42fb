#include "wait_font.h"

#include <FL/Fl.H>

#include <string>

#include "platform/fonts.h"

namespace launcher {

void SetupWaitFont() {
    // The leading blank tells FLTK's Xft layer "regular".
    static const std::string regular = std::string(" ") + win::ChineseFaceName();
    Fl::set_font(kInfoFont, regular.c_str());
}

}  // namespace launcher
