// The faces on Windows: the system's own face for Chinese text (SimSun where it has one).
#include "shell/fonts.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <string>

#include "platform/fonts.h"

namespace installer {

void SetupFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* face = win::ChineseFaceName();
    if (face == nullptr) return;
    // The leading blank asks FLTK for the regular cut; 'B' for bold.
    static const std::string regular = std::string(" ") + face;
    static const std::string bold = std::string("B") + face;
    Fl::set_font(FL_HELVETICA, regular.c_str());
    Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
    Fl::set_font(FL_COURIER, regular.c_str());
    Fl::set_font(FL_TIMES, regular.c_str());
}

}  // namespace installer
