// The face of the window's text. The machine has no SimSun; the Song-style AR PL UMing takes its
// place (WenQuanYi Zen Hei where it is missing), or the Chinese text would draw as boxes.
#pragma once

#include <FL/Enumerations.H>

namespace launcher {

constexpr Fl_Font kInfoFont = FL_HELVETICA;  // remapped to the CJK face

// Maps kInfoFont onto the CJK face; the display must be open.
void SetupWaitFont();

}  // namespace launcher
