/*
 * A coloured group that drags its top-level window by hand when a press lands where no child takes
 * it. handle() lets the children answer first, then a push stores the pointer's offset in the
 * window, drags reposition the window from that offset, and the release ends it.
 */
#include "shell/drag_panel.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "shell/colors.h"

namespace installer {

DragPanel::DragPanel(int x, int y, int w, int h, unsigned winColor) : Fl_Group(x, y, w, h) {
    box(FL_FLAT_BOX);
    SetPanelColor(winColor);
}

void DragPanel::SetPanelColor(unsigned winColor) {
    color(ToFlColor(winColor));
    redraw();
}

void DragPanel::SetBorderColor(unsigned winColor) {
    bordered_ = true;
    borderColor_ = winColor;
    redraw();
}

int DragPanel::handle(int event) {
    int taken = Fl_Group::handle(event);
    switch (event) {
        case FL_ENTER:
        case FL_MOVE:
            // Fl_Group makes the panel the widget below the mouse only when no child took the
            // event, so OnMouseMove stays silent while the pointer is over a child.
            if (Fl::belowmouse() == this) {
                if (OnMouseMove) OnMouseMove();
                return 1;
            }
            return taken;
        case FL_PUSH: {
            if (taken) return taken;
            if (OnMouseDown) OnMouseDown();
            // The window is moved by hand rather than by the window manager: it works the same
            // with and without one, and on a display that has none.
            Fl_Window* top = window() ? window()->top_window() : nullptr;
            if (!top) return 1;
            dragging_ = true;
            // Root coordinates stay steady while the window itself moves. With the window at x 100
            // and a press at 130 the offset is 30; dragging to 180 puts the window at 150.
            grabX_ = Fl::event_x_root() - top->x();
            grabY_ = Fl::event_y_root() - top->y();
            return 1;
        }
        case FL_DRAG:
            if (dragging_) {
                Fl_Window* top = window()->top_window();
                top->position(Fl::event_x_root() - grabX_, Fl::event_y_root() - grabY_);
                return 1;
            }
            return taken;
        case FL_RELEASE:
            if (dragging_) {
                dragging_ = false;
                return 1;
            }
            return taken;
        default:
            return taken;
    }
}

void DragPanel::draw() {
    Fl_Group::draw();
    if (bordered_) {
        fl_color(ToFlColor(borderColor_));
        fl_rect(x(), y(), w(), h());
    }
}

}  // namespace installer
