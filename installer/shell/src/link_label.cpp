/*
 * A text label that acts as a hyperlink: it shows the hand cursor while the pointer is over it and
 * runs OnClick on release.
 */
#include "shell/link_label.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "shell/fonts.h"

namespace installer {

LinkLabel::LinkLabel(int x, int y, const std::string& gbkCaption) : TextLabel(x, y, 10, 10, gbkCaption) {
    SetFont(kTextFont, 13);
    SetAutoSize(true);
}

int LinkLabel::handle(int event) {
    switch (event) {
        case FL_ENTER:
            hot_ = true;
            if (window()) window()->cursor(FL_CURSOR_HAND);
            redraw();
            return 1;
        case FL_LEAVE:
        case FL_HIDE:
            // A link hidden under the pointer gives its cursor back here too; one that was not hot
            // leaves the cursor alone.
            if (hot_ && window()) window()->cursor(FL_CURSOR_DEFAULT);
            hot_ = false;
            redraw();
            return event == FL_LEAVE ? 1 : TextLabel::handle(event);
        case FL_MOVE:
        case FL_PUSH:
        case FL_DRAG:
            return 1;
        case FL_RELEASE:
            // FLTK sends the release to the widget that took the push, so sliding off before
            // letting go cancels the click.
            if (Fl::event_inside(this) && OnClick) {
                // The handler may run a long install or close the window; keep a copy.
                auto click = OnClick;
                click();
            }
            return 1;
        default:
            return TextLabel::handle(event);
    }
}

}  // namespace installer
