/*
 * A flat two-tone button that paints itself from its state and reports clicks by mouse or
 * keyboard. handle() keeps the hot and pressed flags and asks for a redraw when they change;
 * State() ranks them, with the checked and active settings, into one state, and AppearanceFor maps
 * that to the border and gradient colours draw() uses.
 */
#include "shell/glow_button.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "installer/install_context.h"
#include "platform/gbk.h"
#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

ButtonAppearance AppearanceFor(ButtonState state, unsigned theme, unsigned highlight) {
    switch (state) {
        case ButtonState::Normal: return {theme, theme, theme, theme, theme};
        case ButtonState::Hot: return {highlight, highlight, theme, highlight, theme};
        case ButtonState::Down: return {highlight, highlight, highlight, highlight, highlight};
        case ButtonState::Checked: return {theme, highlight, highlight, highlight, highlight};
        case ButtonState::Disabled: return {kSilverColor, highlight, highlight, highlight, highlight};
    }
    // Reached only by a value outside the enumeration, which then looks like Normal.
    return {theme, theme, theme, theme, theme};
}

GlowButton::GlowButton(int x, int y, const std::string& gbkCaption)
    : Fl_Widget(x, y, 76, 27), caption_(gbkCaption), utf8_(win::text::GbkToUtf8(gbkCaption)),
      theme_(kThemeColor), highlight_(kHighlightColor) {
    box(FL_NO_BOX);
}

void GlowButton::SetColors(unsigned theme, unsigned highlight) {
    theme_ = theme;
    highlight_ = highlight;
    redraw();
}

void GlowButton::SetChecked(bool checked) {
    checked_ = checked;
    redraw();
}

// The first match wins: a checked button under the pointer shows as Hot, and a disabled one
// ignores every other flag. active_r() also counts inactive parents.
ButtonState GlowButton::State() const {
    if (!active_r()) return ButtonState::Disabled;
    if (down_) return ButtonState::Down;
    if (hot_) return ButtonState::Hot;
    if (checked_) return ButtonState::Checked;
    return ButtonState::Normal;
}

void GlowButton::Click() {
    if (OnClick) {
        auto click = OnClick;  // the click may end the dialog that owns the button
        click();
    }
}

int GlowButton::handle(int event) {
    switch (event) {
        case FL_ENTER:
            hot_ = true;
            redraw();
            return 1;
        case FL_LEAVE:
            hot_ = false;
            redraw();
            return 1;
        case FL_MOVE:
            return 1;
        case FL_PUSH:
            down_ = true;
            if (Fl::visible_focus()) take_focus();
            redraw();
            return 1;
        case FL_DRAG: {
            bool inside = Fl::event_inside(this);
            // Dragging off the button releases its pressed look and dragging back restores it; the
            // comparison avoids redrawing on each pointer step.
            if (inside != down_) {
                down_ = inside;
                redraw();
            }
            return 1;
        }
        case FL_RELEASE: {
            bool inside = Fl::event_inside(this);
            down_ = false;
            redraw();
            // The click comes last, after the flag is cleared and the redraw requested, because
            // the handler may close the owning dialog.
            if (inside) Click();
            return 1;
        }
        case FL_FOCUS:
        case FL_UNFOCUS:
            redraw();
            // Returning 1 to FL_FOCUS is what accepts the keyboard focus; the redraw adds or
            // removes the dotted frame.
            return 1;
        case FL_KEYBOARD:
            if (Fl::focus() == this &&
                (Fl::event_key() == ' ' || Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
                Click();
                return 1;
            }
            return 0;
        default:
            return Fl_Widget::handle(event);
    }
}

namespace {

void Gradient(int x, int y, int w, int h, unsigned from, unsigned to) {
    for (int row = 0; row < h; ++row) {
        // Runs from 0 on the first row to 1 on the last; a single row takes the first colour and
        // avoids dividing by zero. Halfway from 0 to 255, mix gives 127.5 + 0.5, so 128.
        double t = h > 1 ? static_cast<double>(row) / (h - 1) : 0;
        auto mix = [t](unsigned char a, unsigned char b) {
            return static_cast<unsigned char>(a + (b - a) * t + 0.5);
        };
        fl_color(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to)));
        fl_xyline(x, y + row, x + w - 1);
    }
}

}  // namespace

void GlowButton::draw() {
    ButtonAppearance a = Appearance();
    // The face inside the border: each half runs exactly from its first to its second colour.
    int faceH = h() - 2;
    // At the standard height of 27 the face has 25 rows: 12 above and 13 below, the odd row going
    // to the lower half.
    int upper = faceH / 2;
    Gradient(x() + 1, y() + 1, w() - 2, upper, a.upperFrom, a.upperTo);
    Gradient(x() + 1, y() + 1 + upper, w() - 2, faceH - upper, a.lowerFrom, a.lowerTo);
    fl_color(ToFlColor(a.border));
    fl_rect(x(), y(), w(), h());
    fl_font(kTextFont, 15);
    fl_color(FL_WHITE);
    fl_draw(utf8_.c_str(), x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
    if (Fl::focus() == this && Fl::visible_focus()) {
        fl_color(FL_WHITE);
        fl_line_style(FL_DOT);
        fl_rect(x() + 3, y() + 3, w() - 6, h() - 6);
        // The line style outlasts this call, so it is reset or later widgets would draw dotted
        // lines.
        fl_line_style(0);
    }
}

}  // namespace installer
