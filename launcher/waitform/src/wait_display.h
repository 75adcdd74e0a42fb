// The please-wait window's use of the display system, one implementation per system
// (wait_display.cpp, win32/wait_display.cpp).
#pragma once

#include <string>

class Fl_Window;

namespace launcher {

// Gives the shown window the visible region of `bits` (RoundRectRegionBits, width x height):
// the X server's bounding shape on Linux, the window region on Windows. A display that cannot
// shape windows shows the plain rectangle.
void ShapeWaitWindow(Fl_Window* window, const std::string& bits, int width, int height);

}  // namespace launcher
