#include "shell/close_picture.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

namespace installer {

ClosePicture::ClosePicture(int x, int y, Picture picture) : Fl_Widget(x, y, 40, 20), picture_(picture) {
    box(FL_NO_BOX);
}

int ClosePicture::handle(int event) {
    auto fire = [](const std::function<void()>& handler) {
        if (handler) {
            auto copy = handler;  // the handler may close the window that owns this picture
            copy();
        }
    };
    switch (event) {
        case FL_ENTER:
        case FL_MOVE:
            fire(OnMouseMove);
            return 1;
        case FL_PUSH:
            fire(OnMouseDown);
            return 1;
        case FL_DRAG:
            return 1;
        case FL_RELEASE: {
            bool inside = Fl::event_inside(this);
            fire(OnMouseUp);
            if (inside) fire(OnClick);
            return 1;
        }
        default:
            return Fl_Widget::handle(event);
    }
}

void ClosePicture::draw() {
    // The normal picture is transparent: paint the bar's colour below it first.
    fl_push_clip(x(), y(), w(), h());
    if (parent()) {
        fl_color(parent()->color());
        fl_rectf(x(), y(), w(), h());
    }
    PictureImage(picture_)->draw(x(), y());
    fl_pop_clip();
}

}  // namespace installer
