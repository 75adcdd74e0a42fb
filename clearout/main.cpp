// The removal program's entry. Started by the user (the Start-menu shortcut, Windows' list of
// programs) or a deployment tool (QuietUninstallString), it checks the PC as the installer does
// and runs the removal from a copy of itself outside the installation folder (self_copy.h). The
// copy takes the installer's machine-wide lock, checks which installation it removes
// (installation_folder.h), asks in the window mode, removes (removal_run.h), says in a closing
// window what is left, and ends with the exit code of removal_switches.h.
#include <cstdio>
#include <string>
#include <vector>

#include "clearout/installation_folder.h"
#include "clearout/removal_run.h"
#include "clearout/removal_switches.h"
#include "clearout/self_copy.h"
#include "common/exit_record.h"
#include "common/own_executable.h"
#include "installer/installer_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/security.h"
#include "shell/application.h"
#include "shell/message_dialogs.h"
#include "startup/administrator_check.h"
#include "startup/code_page_check.h"
#include "startup/single_installation.h"
#include "unattended/setup_log.h"
#include "unattended/setup_session.h"

namespace {

using clearout::RemovalExitCode;

constexpr char kTitle[] = "卸载程序";

bool DialogsWanted(const std::vector<std::string>& arguments) {
    try {
        return !clearout::ParseRemovalSwitches(arguments).ErrorsLoggedOnly();
    } catch (const installer::SwitchError&) {
        return false;
    }
}

const installer::StartUpProgram kProgram{kTitle, DialogsWanted};

// The removal's status texts and dialogs: each a line of the log; the error dialog also on
// screen unless the switches ask for none. The removal asks nothing itself.
class RemovalInterface final : public installer::UserInterface {
public:
    RemovalInterface(installer::SetupLog& log, bool dialogs) : log_(log), dialogs_(dialogs) {}
    void ShowStatus(const std::string& text) override {
        if (!text.empty()) log_.Line("Status: " + text);
    }
    void SetProgress(double) override {}
    void ShowProgressBar() override {}
    void ShowErrMsg(const std::string& message) override {
        log_.Line("Error: " + message);
        if (dialogs_) installer::ShowErrMsg(message);
    }
    bool ShowConfirmMsg(const std::string& message) override {
        log_.Line("Question (answered no): " + message);
        return false;
    }
    bool ShowConfirmYesNoMsg(const std::string& message) override { return ShowConfirmMsg(message); }
    void ProcessMessages() override {}
    void LogLine(const std::string& line) override { log_.Line(line); }

private:
    installer::SetupLog& log_;
    bool dialogs_;
};

std::string ConfirmationText(const std::string& dir, bool removeData) {
    std::string text = "即将从此电脑卸载 Kanvio：\r\n"
                       "结束Kanvio程序，停止并删除数据库服务、自动备份服务和FTP服务，删除防火墙例外、"
                       "开机启动项、程序列表中的卸载项、快捷方式和安装包带来的程序文件。\r\n\r\n";
    text += removeData ? "数据库将在备份到 " + dir.substr(0, 1) + ":\\VelmoraBack\\ 之后删除。"
                       : "数据库和诊所的文件将保留在 " + dir + "VelmoraMySQL\\data\\ 和 " + dir +
                             " 中，以后安装到同一文件夹时会继续使用。";
    return text + "\r\n\r\n确定要卸载吗？";
}

std::string ClosingText(const clearout::RemovalResult& result, const std::string& dir) {
    std::string text = result.code == RemovalExitCode::FailedPartWay ? "卸载没有全部完成。" : "Kanvio已卸载。";
    if (!result.atRestart.empty()) {
        text += "\r\n\r\n以下文件正在使用，将在重新启动电脑后删除：";
        for (const std::string& f : result.atRestart) text += "\r\n" + f;
    }
    if (!result.left.empty()) {
        text += "\r\n\r\n未能删除：";
        for (const std::string& f : result.left) text += "\r\n" + f;
    }
    if (result.dataArchive.empty()) text += "\r\n\r\n数据库保留在 " + dir + "VelmoraMySQL\\data\\ 中。";
    else text += "\r\n\r\n数据库的备份：" + result.dataArchive;
    return text;
}

// The copy outside the installation: the removal itself.
int RemoveInstallation(const clearout::RemovalSwitches& switches) {
    const bool dialogs = !switches.ErrorsLoggedOnly();
    if (dialogs) installer::SetApplicationTitle(kTitle);
    installer::SingleInstallation single;
    installer::SetupLog log;
    win::DWORD error = 0;
    if (!single.Acquire()) {
        constexpr char kAnother[] = "另一个Kanvio安装或卸载程序正在运行，请等它结束后再卸载。";
        if (dialogs) installer::ShowErrMsg(kAnother);
        std::fprintf(stderr, "Clearout: %s\n", win::text::GbkToUtf8(kAnother).c_str());
        // Appended: the running installer may be writing the same log.
        if (switches.logFile && log.Open(*switches.logFile, &error, true)) {
            log.Line("Refused: " + std::string(kAnother));
            log.Line("Nothing was removed.");
            log.Line("Exit code: 6");
        }
        return static_cast<int>(RemovalExitCode::AnotherRunning);
    }
    if (switches.logFile && !log.Open(*switches.logFile, &error)) {
        std::fprintf(stderr, "Clearout: the log %s cannot be written (error %lu)\n",
                     win::text::GbkToUtf8(*switches.logFile).c_str(), static_cast<unsigned long>(error));
        return static_cast<int>(RemovalExitCode::StartupFailed);
    }
    auto end = [&log](RemovalExitCode code) {
        log.Line("Exit code: " + std::to_string(static_cast<int>(code)));
        return static_cast<int>(code);
    };
    const std::string dir = *switches.fromCopy;
    log.Line("Removal of the installation in " + dir);
    installer::InstallContext context;
    context.PathBoxText = [dir] { return dir; };
    try {
        installer::ReadInstallerSettings(common::OwnExecutablePath(), context);
    } catch (const std::exception& e) {
        log.Line(std::string("Build settings: ") + e.what());
        return end(RemovalExitCode::StartupFailed);
    }
    installer::DbServiceName = context.FAppName;
    context.FInstallDrive = win::text::UpperAscii(dir.substr(0, 1));
    const clearout::InstallationCheck check = clearout::CheckInstallationFolder(dir);
    if (!check.agreed) {
        log.Line("Refused: " + check.reason);
        std::fprintf(stderr, "Clearout: %s\n", win::text::GbkToUtf8(check.reason).c_str());
        if (dialogs) installer::ShowErrMsg(check.reason);
        return end(RemovalExitCode::StartupFailed);
    }
    if (!switches.Unattended()) {
        const std::string question = ConfirmationText(dir, switches.removeData);
        const bool yes = installer::ShowConfirmYesNoMsgWhole(question);
        log.Line("Question: " + question + " Answer: " + (yes ? "yes" : "no"));
        if (!yes) return end(RemovalExitCode::Declined);
    }
    RemovalInterface ui(log, dialogs);
    const clearout::RemovalResult result = clearout::RemovalRun(context, ui, switches.removeData).Run();
    if (!switches.Unattended()) {
        if (result.code == RemovalExitCode::FailedPartWay) installer::ShowErrMsgWhole(ClosingText(result, dir));
        else installer::ShowInfMsgWhole(ClosingText(result, dir));
    }
    return end(result.code);
}

int RunClearout(const std::vector<std::string>& arguments) {
    clearout::RemovalSwitches switches;
    try {
        switches = clearout::ParseRemovalSwitches(arguments);
    } catch (const installer::SwitchError& error) {
        return installer::RefuseSwitches(arguments, error.what());
    }
    if (switches.help) {
        std::fputs(clearout::RemovalSwitchesHelp().c_str(), stdout);
        return 0;
    }
    int refused = 0;
    if (!installer::HasChineseCodePage(arguments, &refused, kProgram)) return refused;
    if (!installer::HasAdministratorRights(arguments, &refused, kProgram)) return refused;
    if (switches.fromCopy) return RemoveInstallation(switches);
    std::string reason;
    const int code = clearout::RunFromCopy(common::OwnExecutablePath(), arguments, &reason);
    if (!reason.empty()) return installer::RefuseStartUp(arguments, reason, installer::ShowErrMsg, kProgram);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // The program runs elevated, and its folder or the current one may hold a planted DLL.
    win::RestrictDllSearchToSystem();
    common::TakeExitRecord();
    return common::RecordOwnExit(RunClearout(std::vector<std::string>(argv + 1, argv + argc)));
}
