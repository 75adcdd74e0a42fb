#include "administrator_check.h"

#include "platform/user_rights.h"
#include "shell/application.h"
#include "shell/message_dialogs.h"
#include "unattended/setup_session.h"
#include "unattended/setup_switches.h"

namespace installer {

namespace {

constexpr char kNoRights[] = "安装程序需要管理员权限：请右键单击安装程序，选择“以管理员身份运行”，然后再安装。";

// Bad switches are refused on their own terms later; here they only decide on the dialog.
bool DialogsWanted(const std::vector<std::string>& arguments) {
    try {
        return !ParseSetupSwitches(arguments).ErrorsLoggedOnly();
    } catch (const SwitchError&) {
        return false;
    }
}

}  // namespace

bool HasAdministratorRights(const std::vector<std::string>& arguments, int* exitCode) {
    if (win::IsUserAnAdmin()) return true;
    if (DialogsWanted(arguments)) {
        SetApplicationTitle("离线安装程序");
        ShowErrMsg(kNoRights);
    }
    *exitCode = RefuseSwitches(arguments, kNoRights);
    return false;
}

}  // namespace installer
