// What the please-wait window needs from the display beyond the toolkit: opening it (see
// OpenWaitDisplay) and cutting the window's corners. One form per system.
#pragma once

#include <string>

class Fl_Window;

namespace launcher {

// Gives the shown window its round-rectangle shape: `regionBits` is the visible region as a
// bitmap (RoundRectRegionBits of the window's size), `cornerEllipse` the corners' ellipse. A
// display that cannot shape windows keeps the plain rectangle.
void ShapeWaitWindow(Fl_Window& window, const std::string& regionBits, int cornerEllipse);

}  // namespace launcher
