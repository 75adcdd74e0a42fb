// The installer's program entry. Without arguments: the application title, the main window
// (which reads its own version block and build settings when it is shown), and the message
// loop; the process ends when the loop does, or earlier when the window closes itself. While
// another installer runs, a message says so and the process ends (SingleInstallation); while a
// run changes the machine, the Windows session may not end (system_requests.h). With
// arguments: the switches of an unattended or logged install. Both go through
// setup_with_switches.h, so that every run writes its always-on log. Either way
// only on a PC whose code page for non-Unicode programs is 936 (code_page_check.h) and with
// administrator rights (administrator_check.h), and the exit code is recorded for the launcher
// that started it (exit_record.h). With /COLLECT it writes the support bundle and nothing else
// (support_bundle/support_bundle.h).
#include <string>
#include <vector>

#include "startup/administrator_check.h"
#include "startup/code_page_check.h"
#include "common/exit_record.h"
#include "common/own_executable.h"
#include "platform/files.h"
#include "platform/security.h"
#include "setup_with_switches.h"
#include "support_bundle/support_bundle.h"

namespace {

int RunInstaller(const std::vector<std::string>& arguments) {
    // Before the start-up checks: a PC that fails them is one whose bundle support needs, and
    // the bundle changes nothing that they protect.
    if (installer::AsksForSupportBundle(arguments)) return installer::CollectSupportBundle(arguments, common::OwnExecutablePath());
    int refused = 0;
    if (!installer::HasChineseCodePage(arguments, &refused)) return refused;
    if (!installer::HasAdministratorRights(arguments, &refused)) return refused;
    return installer::SetupWithSwitches(arguments);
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
