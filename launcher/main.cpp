// The launcher's program entry: shows the please-wait window, then runs the start-up sequence
// that writes the carried installer and package into the unpack folder and starts the
// installer with the launcher's own arguments. The launcher ends once the installer has ended
// and its unpack folder is removed; started with a silent switch it ends with the installer's
// exit code. A failure to unpack or start the installer ends it with exit code 1, told as
// launcher/failure_report.h says, and leaves the launcher's always-on log.
#include <FL/Fl.H>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/failure_message.h"
#include "launcher/failure_report.h"
#include "launcher/launch_sequence.h"
#include "launcher/wait_form.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/security.h"
#include "platform/win_types.h"

namespace {

std::unique_ptr<launcher::TfrmWait> CreateWaitForm() {
    // Without a display the launcher does its work without the window.
    if (!launcher::OpenWaitDisplay()) return nullptr;
    auto frmWait = std::make_unique<launcher::TfrmWait>();
    frmWait->lblInfo->SetCaption("正在加载安装文件，请稍等 ...");
    frmWait->show();
    // The window must be on the screen before the long copy starts, which processes no
    // messages: wait until it is mapped, paint it, then handle what is pending once.
    frmWait->wait_for_expose();
    frmWait->RepaintNow();
    Fl::check();
    return frmWait;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything loads a DLL by name: the launcher usually runs from Downloads.
    win::RestrictDllSearchToSystem();
    launcher::InstallerStart start;
    start.arguments.assign(argv + 1, argv + argc);
    start.wait = launcher::WaitsForInstaller(start.arguments);
    // A very silent install and a what-if need no display, so the please-wait window is not
    // even tried.
    const bool verySilent =
        launcher::HasSwitch(start.arguments, "/VERYSILENT") || launcher::HasSwitch(start.arguments, "/WHATIF");
    launcher::WaitFormView view(verySilent ? nullptr : CreateWaitForm());
    char ownPath[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
    const bool ran = n > 0 && n < sizeof ownPath && launcher::RunLaunchSequence(ownPath, nullptr, view, &start);
    const std::string logFile = launcher::LogFileOf(start.arguments);
    // The retries of the start-up follow what the log holds by now: the installer makes its log
    // anew when it starts, so they come after its lines once it has ended.
    if (!logFile.empty() && !start.logLines.empty()) launcher::AppendLinesToLog(logFile, start.logLines);
    if (!ran) {
        view.Close();
        const std::string reason = start.failure.empty() ? "安装程序无法启动。" : start.failure;
        std::fprintf(stderr, "Pellago: the installer could not be unpacked or started: %s\n",
                     win::text::GbkToUtf8(reason).c_str());
        if (!logFile.empty()) launcher::AppendToLog(logFile, reason, 1);
        const std::string ownLog = launcher::LogFailure(start.logLines, reason, 1);
        if (launcher::MayShowMessages(start.arguments)) launcher::ShowStartupFailure(launcher::WithLogLine(reason, ownLog));
        return 1;
    }
    const int code = launcher::LauncherExitCode(start.exitCode, start.recorded, start.wait);
    if (start.wait && code == launcher::kInstallerEndedAbnormally)
        std::fputs("Pellago: the installer did not end by itself (ended from outside or crashed)\n", stderr);
    return code;
}
