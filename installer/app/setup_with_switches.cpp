#include "setup_with_switches.h"

#include <FL/Fl.H>

#include <cstdio>
#include <exception>

#include "installer/installer_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "shell/application.h"
#include "shell/install_location.h"
#include "shell/main_form.h"
#include "shell/message_dialogs.h"
#include "startup/single_installation.h"
#include "unattended/setup_session.h"

namespace installer {

namespace {

// The run's window requests with no window to act on.
class NoWindow final : public InstallWindow {
public:
    explicit NoWindow(std::string& pathBox) : pathBox_(pathBox) {}
    void ShowSetDirPage() override {}
    void SetInstallFolder(const std::string& folder) override { pathBox_ = folder; }
    void HideInstallLinks() override {}
    void HideForwardLinks() override {}
    void Terminate() override {}

private:
    std::string& pathBox_;
};

std::string OwnExecutable() {
    char path[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// What the window does at start-up, without the window: build settings, default folder, run.
int RunVerySilent(SetupSession& session) {
    InstallContext context;
    std::string pathBox;
    context.PathBoxText = [&pathBox] { return pathBox; };
    bool settingsRead = true;
    try {
        ReadInstallerSettings(OwnExecutable(), context);
    } catch (const std::exception& error) {
        settingsRead = false;
        session.Log().Line(std::string("Build settings: ") + error.what());
    }
    DbServiceName = context.FAppName;
    if (!session.CheckStartup(context, settingsRead)) return session.End(static_cast<int>(SetupExitCode::StartupFailed));
    const DefaultFolderChoice choice = ChooseDefaultFolder();
    context.FInstallDrive = choice.installDrive;
    DefaultInstallDir = choice.defaultInstallDir;
    pathBox = session.InstallFolder(DefaultInstallDir);
    NoWindow window(pathBox);
    return session.End(session.RunInstall(context, window));
}

// The window as ever, with the log in front of it; with /SILENT it shows the progress page
// only, starts the run once the default folder is chosen and ends after it.
int RunInWindow(SetupSession& session) {
    const SetupSwitches& switches = session.Switches();
    const bool silent = switches.mode == SetupMode::Silent;
    SetApplicationTitle("离线安装程序");
    TForm1 form;
    form.StartupInterface = &session.Interface(form.Context, &form);
    form.ClosingExitCode = [&session] { return session.Close(); };
    form.RunInstall = [&] {
        session.RunInstall(form.Context, form);
        if (silent) form.Terminate();
    };
    form.DefaultFolderChosen = [&] {
        if (switches.dir) form.edtFileDir->SetText(*switches.dir);
        if (silent) {
            form.ShowProgressPageOnly();
            form.btnInstClick();
        }
    };
    if (silent) form.ShowProgressPageOnly();
    form.Show();
    if (!session.CheckStartup(form.Context, true) && silent)
        return session.End(static_cast<int>(SetupExitCode::StartupFailed));
    Fl::run();
    return session.End(session.ExitCode());
}

}  // namespace

int SetupWithSwitches(const std::vector<std::string>& arguments) {
    SetupSwitches switches;
    try {
        switches = ParseSetupSwitches(arguments);
    } catch (const SwitchError& error) {
        return RefuseSwitches(arguments, error.what());
    }
    if (switches.help) {
        std::fputs(SetupSwitchesHelp().c_str(), stdout);
        return 0;
    }
    // A file where the folder should be would only be found by the extraction, after the old
    // installation has been backed up and emptied.
    if (switches.dir && win::FileExists(switches.dir->substr(0, switches.dir->size() - 1)))
        return RefuseSwitches(arguments, "/DIR=" + *switches.dir + ": this is a file, not a folder; nothing was changed");
    SetupSession session(switches);
    // Taken before the log is opened: the log named by the switches may be the running
    // installer's own.
    SingleInstallation single;
    if (!single.Acquire()) {
        if (!switches.Unattended()) {
            SetApplicationTitle("离线安装程序");
            ShowErrMsg(kAnotherInstallationMessage);
        }
        return session.AnotherInstallationRunning(arguments);
    }
    std::string reason;
    if (!session.Begin(arguments, &reason)) {
        std::fprintf(stderr, "Brennic: %s\n", win::text::GbkToUtf8(reason).c_str());
        return session.End(static_cast<int>(SetupExitCode::StartupFailed));
    }
    session.CatchSystemRequests();
    return switches.mode == SetupMode::VerySilent ? RunVerySilent(session) : RunInWindow(session);
}

}  // namespace installer
