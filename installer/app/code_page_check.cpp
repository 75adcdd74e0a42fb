#include "code_page_check.h"

#include "platform/code_page.h"
#include "shell/application.h"
#include "shell/message_dialogs.h"
#include "unattended/setup_session.h"
#include "unattended/setup_switches.h"

namespace installer {

namespace {

// Bad switches are refused on their own terms later; here they only decide on the dialog.
bool DialogsWanted(const std::vector<std::string>& arguments) {
    try {
        return !ParseSetupSwitches(arguments).ErrorsLoggedOnly();
    } catch (const SwitchError&) {
        return false;
    }
}

}  // namespace

std::string WrongCodePageMessage(unsigned codePage) {
    const std::string number = std::to_string(codePage);
    return "此电脑的“非Unicode程序的语言”不是“中文(简体，中国)”（当前代码页 " + number +
           "），Kanvio无法正确安装。请在 控制面板 → 区域 → 管理 → 更改系统区域设置 中选择“中文(简体，中国)”，"
           "不要勾选“使用Unicode UTF-8提供全球语言支持”，重新启动电脑后再安装。\r\n\r\n"
           "The language for non-Unicode programs of this PC is not Chinese (Simplified, PRC) (code page " +
           number +
           "), so Kanvio cannot be installed correctly. In Control Panel -> Region -> Administrative -> Language "
           "for non-Unicode programs (Change system locale), choose Chinese (Simplified, PRC), leave \"Use Unicode "
           "UTF-8 for worldwide language support\" unchecked, restart the PC and run the setup again.";
}

bool HasChineseCodePage(const std::vector<std::string>& arguments, int* exitCode) {
    const win::UINT codePage = win::GetACP();
    if (codePage == win::CP_GBK) return true;
    const std::string message = WrongCodePageMessage(codePage);
    if (DialogsWanted(arguments)) {
        SetApplicationTitle("离线安装程序");
        ShowErrMsgWhole(message);
    }
    *exitCode = RefuseSwitches(arguments, message);
    return false;
}

}  // namespace installer
