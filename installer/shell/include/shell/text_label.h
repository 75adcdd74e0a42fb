// A text label: GBK caption, font, colour, alignment, optional word wrap (text beyond the
// box's height is cut off at the bottom) and optional sizing to its text. It paints its own
// background, so changing the caption never leaves old text behind.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>
#include <vector>

namespace installer {

enum class TextAlign { Left, Center, Right };

class TextLabel : public Fl_Widget {
public:
    TextLabel(int x, int y, int w, int h, const std::string& gbkCaption = "");

    void SetCaption(const std::string& gbkCaption);
    const std::string& Caption() const { return caption_; }  // GBK

    void SetFont(Fl_Font font, int pixelSize);
    void SetFontColor(unsigned winColor);
    unsigned FontColor() const { return fontColor_; }
    void SetBackColor(unsigned winColor);
    void SetAlignment(TextAlign align);
    void SetWordWrap(bool wrap);
    // Sizes the label to its (single-line) text now and whenever the caption changes.
    void SetAutoSize(bool autoSize);

    // The lines as drawn (UTF-8), after wrapping; and how many of them fit in the box.
    std::vector<std::string> Lines() const;
    int LineHeight() const;
    int VisibleLineCount() const;

    int handle(int event) override;

protected:
    void draw() override;
    // The colour the text is drawn in right now (link labels change it under the pointer).
    virtual unsigned DrawColor() const { return fontColor_; }
    void FitToText();

private:
    std::string caption_;  // GBK
    std::string utf8_;
    Fl_Font font_;
    int size_ = 13;
    unsigned fontColor_ = 0;
    unsigned backColor_ = 0xFFFFFF;
    TextAlign align_ = TextAlign::Left;
    bool wordWrap_ = false;
    bool autoSize_ = false;
};

}  // namespace installer
