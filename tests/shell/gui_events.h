// Mouse events injected into real FLTK windows, through FLTK's own event dispatch (the same
// path an X event takes), so that pushed/below-mouse tracking, modality and grabs apply.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

namespace gui {

inline void Send(Fl_Window& window, int event, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.x() + x;
    Fl::e_y_root = window.y() + y;
    Fl::e_keysym = FL_Button + 1;
    if (event == FL_PUSH) {
        Fl::e_state |= FL_BUTTON1;
        Fl::e_is_click = 1;
        Fl::e_clicks = 0;
    } else if (event == FL_RELEASE) {
        Fl::e_state &= ~FL_BUTTON1;
    }
    Fl::handle(event, &window);
}

// Pointer movement to a point of the window's client area.
inline void MoveTo(Fl_Window& window, int x, int y) { Send(window, FL_MOVE, x, y); }

// Centre of a widget in its window's coordinates.
inline int CentreX(const Fl_Widget& w) { return w.x() + w.w() / 2; }
inline int CentreY(const Fl_Widget& w) { return w.y() + w.h() / 2; }

inline void MoveOnto(Fl_Window& window, const Fl_Widget& w) { MoveTo(window, CentreX(w), CentreY(w)); }

// Press and release at the centre of a widget (after moving onto it, as a real pointer does).
inline void Click(Fl_Window& window, const Fl_Widget& w) {
    MoveOnto(window, w);
    Send(window, FL_PUSH, CentreX(w), CentreY(w));
    Send(window, FL_RELEASE, CentreX(w), CentreY(w));
}

// Lets the window system catch up (map, expose, draw) without waiting for new events.
inline void Settle(Fl_Window& window) {
    window.wait_for_expose();
    Fl::flush();
    Fl::check();
}

}  // namespace gui

#include <FL/fl_draw.H>

#include <array>

namespace gui {

using Rgb = std::array<int, 3>;

// A pixel of the window as it shows on the display now.
inline Rgb PixelAt(Fl_Window& window, int x, int y) {
    Settle(window);
    window.make_current();
    uchar rgb[3] = {};
    fl_read_image(rgb, x, y, 1, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

inline Rgb RgbOf(unsigned winColor) {
    return {static_cast<int>(winColor & 0xFF), static_cast<int>((winColor >> 8) & 0xFF),
            static_cast<int>((winColor >> 16) & 0xFF)};
}

}  // namespace gui

namespace gui {

// A pixel as the display holds it right now, without processing any event first.
inline Rgb PixelNow(Fl_Window& window, int x, int y) {
    window.make_current();
    uchar rgb[3] = {};
    fl_read_image(rgb, x, y, 1, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace gui
