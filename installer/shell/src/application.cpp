/*
 * Holds the application title and main window in function-local statics. Whichever is set last
 * copies the title, converted from GBK to UTF-8, into the window's label, so both orders work. A
 * null window clears the pointer and skips the label.
 */
#include "shell/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "platform/gbk.h"

namespace installer {

namespace {

std::string& Title() {
    static std::string title;
    return title;
}

Fl_Window*& MainWindow() {
    static Fl_Window* window = nullptr;
    return window;
}

}  // namespace

const std::string& ApplicationTitle() { return Title(); }

void SetApplicationTitle(const std::string& gbkTitle) {
    Title() = gbkTitle;
    if (MainWindow()) MainWindow()->copy_label(win::text::GbkToUtf8(gbkTitle).c_str());
}

Fl_Window* ApplicationMainWindow() { return MainWindow(); }

void SetApplicationMainWindow(Fl_Window* window) {
    MainWindow() = window;
    if (window) window->copy_label(win::text::GbkToUtf8(Title()).c_str());
}

void ProcessMessages() { Fl::check(); }

}  // namespace installer
