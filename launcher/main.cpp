// The launcher's program entry: shows the please-wait window, then runs the start-up sequence
// that writes the carried installer and package into the unpack folder and starts the
// installer with the launcher's own arguments. The launcher ends right after, or, started with
// a silent switch, once the installer has ended, with its exit code. Without switches any
// failure ends it silently.
#include <FL/Fl.H>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launch_sequence.h"
#include "launcher/wait_form.h"
#include "platform/files.h"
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
    launcher::InstallerStart start;
    start.arguments.assign(argv + 1, argv + argc);
    start.wait = launcher::WaitsForInstaller(start.arguments);
    // A very silent install needs no display, so the please-wait window is not even tried.
    const bool verySilent = launcher::HasSwitch(start.arguments, "/VERYSILENT");
    launcher::WaitFormView view(verySilent ? nullptr : CreateWaitForm());
    char ownPath[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
    const bool ran = n > 0 && n < sizeof ownPath && launcher::RunLaunchSequence(ownPath, nullptr, view, &start);
    if (!ran) view.Close();
    if (!start.wait) return 0;  // success or not, the launcher has no main window: it ends here
    if (!ran) {
        // The deployment tool reads the exit code: a launcher that could not start the installer
        // says so, as a failed start-up.
        std::fputs("Pellago: the installer could not be unpacked or started\n", stderr);
        return 1;
    }
    return static_cast<int>(start.exitCode);
}
