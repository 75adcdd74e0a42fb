// The launcher's program entry: shows the please-wait window, then runs the start-up sequence
// that writes the carried installer and package into the unpack folder and starts the
// installer. The launcher ends right after; any failure ends it silently, with exit code 1.
#include <FL/Fl.H>

#include <memory>
#include <string>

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

int main() {
    launcher::WaitFormView view(CreateWaitForm());
    char ownPath[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
    if (n == 0 || n >= sizeof ownPath) {
        view.Close();
        return 1;
    }
    // Success or not, the launcher has no main window: it ends here. A failure shows nothing,
    // but its exit code tells whoever started the launcher.
    return launcher::RunLaunchSequence(ownPath, nullptr, view) ? 0 : 1;
}
