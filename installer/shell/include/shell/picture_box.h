// A picture on a window: one of the drawn pictures, with an optional glyph drawn over it in a
// bold face (the question mark of the question icon), on a given background.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>

#include "shell/pictures.h"

namespace installer {

class PictureBox : public Fl_Widget {
public:
    PictureBox(int x, int y, int w, int h, Picture picture, unsigned backColor = 0xFFFFFF);

    // UTF-8 glyph centred on the picture, in white.
    void SetGlyph(const std::string& utf8, int pixelSize);
    // Text beside the picture (the picture then sits at the left edge), UTF-8, in a bold face.
    void SetSideText(const std::string& utf8, int pixelSize, unsigned winColor);
    Picture Shows() const { return picture_; }

    int handle(int event) override;

protected:
    void draw() override;

private:
    Picture picture_;
    unsigned backColor_;
    std::string glyph_;
    int glyphSize_ = 0;
    std::string sideText_;
    int sideSize_ = 0;
    unsigned sideColor_ = 0;
};

}  // namespace installer
