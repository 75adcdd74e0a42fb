#include "shell/fonts.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace installer {

void SetupFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    fl_open_display();
    // The leading blank tells FLTK's Xft layer "regular"; 'B' asks for bold.
    Fl::set_font(FL_HELVETICA, " WenQuanYi Zen Hei");
    Fl::set_font(FL_HELVETICA_BOLD, "BWenQuanYi Zen Hei");
    Fl::set_font(FL_COURIER, " WenQuanYi Zen Hei Mono");
    Fl::set_font(FL_TIMES, " WenQuanYi Zen Hei");
}

}  // namespace installer
