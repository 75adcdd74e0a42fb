#include "startup/startup_refusal.h"

#include "shell/application.h"
#include "unattended/setup_session.h"
#include "unattended/setup_switches.h"

namespace installer {

namespace {

// Bad switches are refused on their own terms later; here they only decide on the dialog.
bool InstallerDialogsWanted(const std::vector<std::string>& arguments) {
    try {
        return !ParseSetupSwitches(arguments).ErrorsLoggedOnly();
    } catch (const SwitchError&) {
        return false;
    }
}

}  // namespace

const StartUpProgram& InstallerProgram() {
    static const StartUpProgram program{"离线安装程序", InstallerDialogsWanted};
    return program;
}

int RefuseStartUp(const std::vector<std::string>& arguments, const std::string& message,
                  void (*dialog)(const std::string& message), const StartUpProgram& program) {
    if (program.dialogsWanted(arguments)) {
        SetApplicationTitle(program.title);
        dialog(message);
    }
    return RefuseSwitches(arguments, message);
}

}  // namespace installer
