// Mouse events injected into real FLTK windows, through FLTK's own event dispatch (the same
// path an X event takes), so that pushed/below-mouse tracking, modality and grabs apply.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <array>
#include <fstream>
#include <memory>
#include <string>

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

// The display is shared with other test programs, and its real pointer may lie over these
// windows: its events would race with the injected ones. While this lives they are dropped.
class IgnoreRealPointer {
public:
    IgnoreRealPointer() { Fl::add_system_handler(Drop, nullptr); }
    ~IgnoreRealPointer() { Fl::remove_system_handler(Drop); }

private:
    static int Drop(void* event, void*) {
        switch (static_cast<XEvent*>(event)->type) {
            case MotionNotify:
            case EnterNotify:
            case LeaveNotify:
            case ButtonPress:
            case ButtonRelease:
                return 1;
            default:
                return 0;
        }
    }
};

// Lets the window system catch up (map, expose, draw) without waiting for new events.
inline void Settle(Fl_Window& window) {
    window.wait_for_expose();
    Fl::flush();
    Fl::check();
}

}  // namespace gui

namespace gui {

using Rgb = std::array<int, 3>;

// The window as it paints itself, rendered offscreen: the display is shared with other test
// programs whose windows may lie over this one, so the screen is not read.
class Snapshot {
public:
    explicit Snapshot(Fl_Window& window) {
        Settle(window);
        Fl_Image_Surface surface(window.w(), window.h());
        surface.set_current();
        surface.draw(&window, 0, 0);
        image_.reset(surface.image());
        Fl_Display_Device::display_device()->set_current();
    }

    Rgb At(int x, int y) const {
        int lineBytes = image_->ld() ? image_->ld() : image_->w() * image_->d();
        const uchar* p = reinterpret_cast<const uchar*>(image_->data()[0]) + y * lineBytes + x * image_->d();
        return {p[0], p[1], p[2]};
    }

    // Writes the picture as a binary PPM file (for a person to look at).
    void SavePpm(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image_->w() << " " << image_->h() << "\n255\n";
        for (int y = 0; y < image_->h(); ++y)
            for (int x = 0; x < image_->w(); ++x) {
                const Rgb p = At(x, y);
                out.put(static_cast<char>(p[0])).put(static_cast<char>(p[1])).put(static_cast<char>(p[2]));
            }
    }

private:
    std::unique_ptr<Fl_RGB_Image> image_;
};

inline Rgb PixelAt(Fl_Window& window, int x, int y) { return Snapshot(window).At(x, y); }

inline Rgb RgbOf(unsigned winColor) {
    return {static_cast<int>(winColor & 0xFF), static_cast<int>((winColor >> 8) & 0xFF),
            static_cast<int>((winColor >> 16) & 0xFF)};
}

}  // namespace gui

