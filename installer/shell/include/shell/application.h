// What the installer takes from the application object: its title (the caption of every
// message dialog and of the main window on the task bar), the main window (dialogs open
// centred over it) and "process pending messages once".
#pragma once

#include <string>

class Fl_Window;

namespace installer {

const std::string& ApplicationTitle();  // GBK
void SetApplicationTitle(const std::string& gbkTitle);

Fl_Window* ApplicationMainWindow();
void SetApplicationMainWindow(Fl_Window* window);

// Processes the pending window events once, without waiting, and repaints what is damaged.
void ProcessMessages();

}  // namespace installer
