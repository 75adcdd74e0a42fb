#include "../wait_font.h"

#include <FL/Fl.H>

#include <string>

#include "platform/fonts.h"

namespace launcher {

void SetupWaitFont() {
    const char* face = win::ChineseFaceName();
    if (face == nullptr) return;
    // The leading blank asks FLTK for the regular cut.
    static const std::string regular = std::string(" ") + face;
    Fl::set_font(kInfoFont, regular.c_str());
}

}  // namespace launcher
