// The installer's program entry: the application title, the main window (which reads its own
// version block and build settings when it is shown), and the message loop. The process ends
// when the loop does, or earlier when the window closes itself.
#include <FL/Fl.H>

#include "shell/application.h"
#include "shell/main_form.h"

int main() {
    installer::SetApplicationTitle("离线安装程序");
    installer::TForm1 form;
    form.Show();
    return Fl::run();
}
