/*
 * A read-only path box that keeps the GBK bytes as they were set beside the UTF-8 text that FLTK
 * displays.
 */
#include "shell/path_edit.h"

#include "platform/gbk.h"
#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

PathEdit::PathEdit(int x, int y, int w, int h) : Fl_Output(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(ToFlColor(kInfoBackColor));
    textfont(kTextFont);
    textsize(15);
}

void PathEdit::SetText(const std::string& gbk) {
    gbk_ = gbk;
    value(win::text::GbkToUtf8(gbk).c_str());
}

}  // namespace installer
