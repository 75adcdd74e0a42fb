// Fading a window in and out through its opacity (_NET_WM_WINDOW_OPACITY). Only a compositing
// manager honours the opacity; without one the window simply appears and disappears, at once.
#pragma once

class Fl_Window;

namespace installer {

// True when a compositing manager runs on the window's screen.
bool DisplaySupportsOpacity();

// Shows the window, blending it in over the given time; returns when it is fully shown.
void FadeIn(Fl_Window& window, int milliseconds);

// Blends the window out over the given time and hides it.
void FadeOut(Fl_Window& window, int milliseconds);

}  // namespace installer
