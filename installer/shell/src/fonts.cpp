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
    static const std::string face = win::ChineseFaceName();
    fl_open_display();
    // The leading blank tells FLTK's Xft layer "regular"; 'B' asks for bold.
    static const std::string regular = " " + face, bold = "B" + face;
    Fl::set_font(FL_HELVETICA, regular.c_str());
    Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
    Fl::set_font(FL_COURIER, regular.c_str());
    Fl::set_font(FL_TIMES, regular.c_str());
}

}  // namespace installer

// The toolkit keeps every font it opened, with the font library's caches, for the life of the
// process and never releases them; a leak checker (sanitizer builds) is told so. The hook is
// only looked up by the leak checker.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n";
}
