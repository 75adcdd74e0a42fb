/*
 * Paints a shared picture on a solid background, with an optional text to its right or a glyph
 * across its middle. The setters only store values and request a redraw; draw does the rest.
 */
#include "shell/picture_box.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

PictureBox::PictureBox(int x, int y, int w, int h, Picture picture, unsigned backColor)
    : Fl_Widget(x, y, w, h), picture_(picture), backColor_(backColor) {
    box(FL_NO_BOX);
}

void PictureBox::SetGlyph(const std::string& utf8, int pixelSize) {
    glyph_ = utf8;
    glyphSize_ = pixelSize;
    redraw();
}

void PictureBox::SetSideText(const std::string& utf8, int pixelSize, unsigned winColor) {
    sideText_ = utf8;
    sideSize_ = pixelSize;
    sideColor_ = winColor;
    redraw();
}

int PictureBox::handle(int event) {
    // Presses on a picture do not drag the panel below it.
    if (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) return 1;
    return Fl_Widget::handle(event);
}

void PictureBox::draw() {
    // The picture is drawn at its own size, so the clip keeps a larger one inside the box.
    fl_push_clip(x(), y(), w(), h());
    fl_color(ToFlColor(backColor_));
    fl_rectf(x(), y(), w(), h());
    // Borrowed from the picture cache; it must not be deleted here.
    Fl_RGB_Image* image = PictureImage(picture_);
    // Side text moves the picture from the centre to the left edge. A 44-pixel emblem in a
    // 260-pixel box puts the text at 54 and leaves it 206.
    int left = sideText_.empty() ? x() + (w() - image->w()) / 2 : x();
    image->draw(left, y() + (h() - image->h()) / 2);
    if (!sideText_.empty()) {
        fl_font(kBoldFont, sideSize_);
        fl_color(ToFlColor(sideColor_));
        fl_draw(sideText_.c_str(), x() + image->w() + 10, y(), w() - image->w() - 10, h(),
                FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    }
    if (!glyph_.empty()) {
        fl_font(kBoldFont, glyphSize_);
        fl_color(FL_WHITE);
        fl_draw(glyph_.c_str(), x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
    }
    fl_pop_clip();
}

}  // namespace installer
