#include "launcher/failure_message.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include "launcher/wait_form.h"
#include "platform/gbk.h"
#include "wait_font.h"

namespace launcher {

void ShowStartupFailure(const std::string& reason) {
    if (!OpenWaitDisplay()) return;
    std::string text;
    for (char c : win::text::GbkToUtf8(reason))
        if (c != '\r') text += c;
    // FLTK keeps pointers to the title and the button's label until the box is closed.
    static const std::string title = win::text::GbkToUtf8("Kanvio 离线安装程序");
    static const std::string close = win::text::GbkToUtf8("确定");
    fl_message_title(title.c_str());
    fl_close = close.c_str();
    fl_message_font(kInfoFont, 14);
    fl_alert("%s", text.c_str());
}

}  // namespace launcher
