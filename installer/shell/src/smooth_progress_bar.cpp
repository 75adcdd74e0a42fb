/*
 * Draws a flat progress bar with its value as centred text. SetPosition stores a bounded value and
 * asks for a redraw; draw later derives both the filled width and the text from that one value.
 */
#include "shell/smooth_progress_bar.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

SmoothProgressBar::SmoothProgressBar(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }

void SmoothProgressBar::SetPosition(double position) {
    // NaN fails both comparisons in std::clamp and would come through unchanged, so it becomes 0
    // first.
    if (std::isnan(position)) position = 0;
    position_ = std::clamp(position, 0.0, Maximum);
    redraw();
}

std::string SmoothProgressBar::ValueText() const {
    char text[64];
    std::snprintf(text, sizeof text, ValueFormat.c_str(), position_);
    return text;
}

void SmoothProgressBar::draw() {
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    // Track.
    fl_color(fl_rgb_color(232, 232, 232));
    fl_rectf(x() + 1, y() + 1, w() - 2, h() - 2);
    fl_color(fl_rgb_color(200, 200, 200));
    fl_rect(x(), y(), w(), h());
    // Fill: the fill colour, a little lighter in its upper half.
    int filled = Maximum > 0 ? static_cast<int>((w() - 2) * (position_ / Maximum) + 0.5) : 0;
    // The width is rounded to the nearest pixel inside the one-pixel border: w() 102, Maximum 100
    // and position 50 give 100 * 0.5 + 0.5, cut to 50.
    if (filled > 0) {
        unsigned char r = RedOf(FillColor), g = GreenOf(FillColor), b = BlueOf(FillColor);
        auto lighter = [](unsigned char c) { return static_cast<unsigned char>(c + (255 - c) * 0.25); };
        fl_color(lighter(r), lighter(g), lighter(b));
        fl_rectf(x() + 1, y() + 1, filled, (h() - 2) / 2);
        fl_color(r, g, b);
        // The lower half takes the odd row: h() 21 leaves 19 inside, 9 above and 10 below.
        fl_rectf(x() + 1, y() + 1 + (h() - 2) / 2, filled, h() - 2 - (h() - 2) / 2);
    }
    fl_font(kTextFont, 12);
    fl_color(fl_rgb_color(40, 40, 40));
    std::string text = ValueText();
    fl_draw(text.c_str(), x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
}

}  // namespace installer
