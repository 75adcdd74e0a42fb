#include "startup/administrator_check.h"

#include "platform/user_rights.h"
#include "shell/message_dialogs.h"
#include "startup/startup_refusal.h"

namespace installer {

namespace {

constexpr char kNoRights[] = "安装程序需要管理员权限：请右键单击安装程序，选择“以管理员身份运行”，然后再安装。";

}  // namespace

bool HasAdministratorRights(const std::vector<std::string>& arguments, int* exitCode, const StartUpProgram& program) {
    if (win::IsUserAnAdmin()) return true;
    *exitCode = RefuseStartUp(arguments, kNoRights, ShowErrMsg, program);
    return false;
}

}  // namespace installer
