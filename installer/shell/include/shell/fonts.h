// The face every text of the installer is drawn in. The machine has no SimSun; the Song-style
// AR PL UMing takes its place (close in look and line height, so each message fits its dialog;
// WenQuanYi Zen Hei where it is missing), or Chinese glyphs would draw as boxes.
#pragma once

#include <FL/Enumerations.H>

namespace installer {

constexpr Fl_Font kTextFont = FL_HELVETICA;      // remapped to the CJK face
constexpr Fl_Font kBoldFont = FL_HELVETICA_BOLD; // the same face, bold

// Opens the display and maps FLTK's default faces onto the CJK face. Safe to call again.
void SetupFonts();

}  // namespace installer
