/*
 * Shows GBK text as a label of one or more lines, keeping a UTF-8 copy for measuring and drawing.
 * A changed caption, font, colour, alignment or wrap asks for a redraw; a new caption or font also
 * refits the widget when auto-size is on. Lines() breaks the text in the label's font, and both
 * draw() and VisibleLineCount() build on it.
 */
#include "shell/text_label.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "platform/gbk.h"
#include "shell/colors.h"
#include "shell/fonts.h"
#include "shell/text_wrap.h"

namespace installer {

TextLabel::TextLabel(int x, int y, int w, int h, const std::string& gbkCaption)
    : Fl_Widget(x, y, w, h), font_(kTextFont) {
    box(FL_NO_BOX);
    SetCaption(gbkCaption);
}

void TextLabel::SetCaption(const std::string& gbkCaption) {
    caption_ = gbkCaption;
    utf8_ = win::text::GbkToUtf8(gbkCaption);
    if (autoSize_) FitToText();
    redraw();
}

void TextLabel::SetFont(Fl_Font font, int pixelSize) {
    font_ = font;
    size_ = pixelSize;
    if (autoSize_) FitToText();
    redraw();
}

void TextLabel::SetFontColor(unsigned winColor) {
    fontColor_ = winColor;
    redraw();
}

void TextLabel::SetBackColor(unsigned winColor) {
    backColor_ = winColor;
    redraw();
}

void TextLabel::SetAlignment(TextAlign align) {
    align_ = align;
    redraw();
}

void TextLabel::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    redraw();
}

void TextLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize_) FitToText();
}

void TextLabel::FitToText() {
    fl_font(font_, size_);
    // Rounded up so that the last glyph is not cut: 40.2 becomes 41.
    int width = static_cast<int>(fl_width(utf8_.c_str()) + 0.999);
    // The parent repaints the old bounds, taken before size() changes them; otherwise a shrinking
    // label would leave its former edge on the screen.
    if (parent()) parent()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
    size(width, fl_height());
    redraw();
}

std::vector<std::string> TextLabel::Lines() const {
    fl_font(font_, size_);
    // fl_width measures in the current font, hence fl_font first. Without wrapping, the huge width
    // leaves only the hard line ends as breaks.
    if (!wordWrap_) return WrapText(utf8_, 1e9, [](std::string_view s) { return fl_width(s.data(), static_cast<int>(s.size())); });
    return WrapText(utf8_, w(), [](std::string_view s) { return fl_width(s.data(), static_cast<int>(s.size())); });
}

int TextLabel::LineHeight() const {
    fl_font(font_, size_);
    return fl_height();
}

int TextLabel::VisibleLineCount() const {
    int lines = static_cast<int>(Lines().size());
    // A line counts as visible when any of it shows; the cut runs through the last one.
    int fit = (h() + LineHeight() - 1) / LineHeight();
    // The division rounds up: a height of 30 with lines of 14 gives (30 + 13) / 14 = 3.
    return std::min(lines, fit);
}

int TextLabel::handle(int event) {
    // A press on a label belongs to the label: it must not start dragging the panel below.
    if (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) return 1;
    return Fl_Widget::handle(event);
}

void TextLabel::draw() {
    fl_push_clip(x(), y(), w(), h());
    fl_color(ToFlColor(backColor_));
    fl_rectf(x(), y(), w(), h());
    fl_font(font_, size_);
    fl_color(ToFlColor(DrawColor()));
    int lineHeight = fl_height();
    int baseline = y() + lineHeight - fl_descent();
    for (const std::string& line : Lines()) {
        // Ends the loop once the lines lie wholly below the box; the clip cuts whatever crosses
        // its edge.
        if (baseline - lineHeight >= y() + h()) break;
        int width = static_cast<int>(fl_width(line.c_str()));
        int left = x();
        if (align_ == TextAlign::Right) left = x() + w() - width;
        else if (align_ == TextAlign::Center) left = x() + (w() - width) / 2;
        fl_draw(line.c_str(), left, baseline);
        baseline += lineHeight;
    }
    fl_pop_clip();
}

}  // namespace installer
