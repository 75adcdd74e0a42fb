// Colours of the installer's look. The program keeps colours as Windows colour values
// (00BBGGRR); FLTK wants its own.
#pragma once

#include <FL/Enumerations.H>

namespace installer {

constexpr unsigned kSilverColor = 12632256;      // disabled button border
constexpr unsigned kSeparatorColor = 0x808080;   // grey lines
constexpr unsigned kInfoBackColor = 0xE1FFFF;    // light yellow of the path box (225, 255, 255 as BGR)
constexpr unsigned kWhiteColor = 0xFFFFFF;
constexpr unsigned kBlackColor = 0x000000;

inline unsigned char RedOf(unsigned winColor) { return winColor & 0xFF; }
inline unsigned char GreenOf(unsigned winColor) { return (winColor >> 8) & 0xFF; }
inline unsigned char BlueOf(unsigned winColor) { return (winColor >> 16) & 0xFF; }

inline Fl_Color ToFlColor(unsigned winColor) {
    return fl_rgb_color(RedOf(winColor), GreenOf(winColor), BlueOf(winColor));
}

}  // namespace installer
