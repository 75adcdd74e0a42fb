// The installer's program entry. Without arguments: the application title, the main window
// (which reads its own version block and build settings when it is shown), and the message
// loop; the process ends when the loop does, or earlier when the window closes itself. While
// another installer runs, a message says so and the process ends (SingleInstallation); while a
// run changes the machine, the Windows session may not end (system_requests.h). With
// arguments: the switches of an unattended or logged install (setup_with_switches.h). Either way
// only on a PC whose code page for non-Unicode programs is 936 (code_page_check.h) and with
// administrator rights (administrator_check.h), and the exit code is recorded for the launcher
// that started it (exit_record.h).
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "startup/administrator_check.h"
#include "startup/code_page_check.h"
#include "common/exit_record.h"
#include "platform/security.h"
#include "setup_with_switches.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/message_dialogs.h"
#include "startup/single_installation.h"
#include "unattended/setup_session.h"
#include "unattended/system_requests.h"

namespace {

int RunInstaller(const std::vector<std::string>& arguments) {
    int refused = 0;
    if (!installer::HasChineseCodePage(arguments, &refused)) return refused;
    if (!installer::HasAdministratorRights(arguments, &refused)) return refused;
    if (!arguments.empty()) return installer::SetupWithSwitches(arguments);
    installer::SetApplicationTitle("离线安装程序");
    installer::SingleInstallation single;
    if (!single.Acquire()) {
        installer::ShowErrMsg(installer::kAnotherInstallationMessage);
        return static_cast<int>(installer::SetupExitCode::AnotherInstallationRunning);
    }
    installer::TForm1 form;
    // Without switches there is no log, and every exit code is 0.
    installer::WatchSessionEnd([] { common::EndProcessNow(0); });
    form.RunInstall = [&form] {
        const installer::SessionEndBlock sessionEndBlock(installer::kInstallingReason);
        installer::InstallRun(form.Context, form, form).Run();
    };
    form.Show();
    return Fl::run();
}

}  // namespace

int main(int argc, char** argv) {
    // First thing: the installer runs elevated, and its folder or the current one may hold a
    // DLL that someone planted under a system DLL's name.
    win::RestrictDllSearchToSystem();
    common::TakeExitRecord();
    // Every way out records its code (the window's own exits too), so that the launcher can
    // tell the installer's code 1 from a process ended from outside.
    return common::RecordOwnExit(RunInstaller(std::vector<std::string>(argv + 1, argv + argc)));
}
