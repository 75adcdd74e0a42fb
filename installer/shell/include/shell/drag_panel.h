// A panel of a borderless window: a press on its free area (not on a child) drags the window
// with the pointer until the button is released; pointer movement over its free area is
// reported. It may draw a one-pixel border.
#pragma once

#include <FL/Fl_Group.H>

#include <functional>

namespace installer {

class DragPanel : public Fl_Group {
public:
    DragPanel(int x, int y, int w, int h, unsigned winColor);

    void SetPanelColor(unsigned winColor);
    void SetBorderColor(unsigned winColor);  // draws a one-pixel border in this colour

    std::function<void()> OnMouseMove;  // over the panel itself, not over a child
    std::function<void()> OnMouseDown;  // before the drag starts

    bool Dragging() const { return dragging_; }
    int handle(int event) override;

protected:
    void draw() override;

private:
    bool dragging_ = false;
    bool bordered_ = false;
    unsigned borderColor_ = 0;
    int grabX_ = 0, grabY_ = 0;
};

}  // namespace installer
