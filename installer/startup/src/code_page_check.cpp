#include "startup/code_page_check.h"

#include "platform/code_page.h"
#include "shell/message_dialogs.h"
#include "startup/startup_refusal.h"

namespace installer {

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

bool HasChineseCodePage(const std::vector<std::string>& arguments, int* exitCode, const StartUpProgram& program) {
    const win::UINT codePage = win::GetACP();
    if (codePage == win::CP_GBK) return true;
    // The message is longer than the error dialog's fixed box: its dialog grows to the text.
    *exitCode = RefuseStartUp(arguments, WrongCodePageMessage(codePage), ShowErrMsgWhole, program);
    return false;
}

}  // namespace installer
