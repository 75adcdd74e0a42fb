// One state picture of the three-state close button (normal, hot, pressed). The owner wires
// the mouse handlers; the pictures lie over each other and are shown and hidden by them.
#pragma once

#include <FL/Fl_Widget.H>

#include <functional>

#include "shell/pictures.h"

namespace installer {

class ClosePicture : public Fl_Widget {
public:
    ClosePicture(int x, int y, Picture picture);

    std::function<void()> OnMouseMove;
    std::function<void()> OnMouseDown;
    std::function<void()> OnMouseUp;
    std::function<void()> OnClick;  // press and release over the picture

    Picture Shows() const { return picture_; }
    int handle(int event) override;

protected:
    void draw() override;

private:
    Picture picture_;
};

}  // namespace installer
