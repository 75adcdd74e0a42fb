#include "setup_with_switches.h"

#include <FL/Fl.H>

#include <cstdio>
#include <exception>

#include "common/own_executable.h"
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
    // Refers to the caller's string, which must outlive this object; RunVerySilent declares it
    // first.
    std::string& pathBox_;
};

// The build settings as the window reads them at start-up; false, with exit code 1 logged,
// when they cannot carry a run.
bool ReadSettings(SetupSession& session, InstallContext& context) {
    bool settingsRead = true;
    try {
        ReadInstallerSettings(common::OwnExecutablePath(), context);
    } catch (const std::exception& error) {
        settingsRead = false;
        session.Log().Line(std::string("Build settings: ") + error.what());
    }
    DbServiceName = context.FAppName;
    return session.CheckStartup(context, settingsRead);
}

// What the window does at start-up, without the window: build settings, default folder, the
// folder that the switches make of it. Kept in place: the context reads the folder from it.
struct StartWithoutWindow {
    InstallContext context;
    std::string pathBox;
    DefaultFolderChoice choice;
};

bool StartUp(SetupSession& session, StartWithoutWindow& start) {
    start.context.PathBoxText = [&start] { return start.pathBox; };
    if (!ReadSettings(session, start.context)) return false;
    start.choice = ChooseDefaultFolder();
    start.context.FInstallDrive = start.choice.installDrive;
    DefaultInstallDir = start.choice.defaultInstallDir;
    start.pathBox = session.InstallFolder(DefaultInstallDir);
    return true;
}

int RunVerySilent(SetupSession& session) {
    StartWithoutWindow start;
    if (!StartUp(session, start)) return session.End(static_cast<int>(SetupExitCode::StartupFailed));
    NoWindow window(start.pathBox);
    return session.End(session.RunInstall(start.context, window));
}

std::string FolderReason(const SetupSwitches& switches, DefaultFolderChoice::Source source) {
    if (switches.dir) return "given by /DIR";
    switch (source) {
        case DefaultFolderChoice::Source::Registered: return "the registered folder of the installation";
        case DefaultFolderChoice::Source::DatabaseService: return "the folder of the product's database service";
        case DefaultFolderChoice::Source::DriveDefault: break;
    }
    return "the default folder of the install drive";
}

// The start-up of a run without a window, then the plan instead of the run. No window in any
// mode: the questions are answered as the switches answer them.
int RunWhatIf(SetupSession& session) {
    StartWithoutWindow start;
    if (!StartUp(session, start)) return session.End(static_cast<int>(SetupExitCode::StartupFailed));
    return session.End(
        session.WhatIf(start.context, FolderReason(session.Switches(), start.choice.source), DefaultPackageFile()));
}

// The window as ever, with the log in front of it; with /SILENT it shows the progress page
// only, starts the run once the default folder is chosen and ends after it.
int RunInWindow(SetupSession& session) {
    const SetupSwitches& switches = session.Switches();
    const bool silent = switches.mode == SetupMode::Silent;
    SetApplicationTitle("离线安装程序");
    TForm1 form;
    // The hooks are set before Show so that they are in place when the form starts up. They
    // capture local variables by reference, which holds because the event loop ends before this
    // function returns.
    form.StartupInterface = &session.Interface(form.Context, &form);
    form.ClosingExitCode = [&session] { return session.Close(); };
    form.RunInstall = [&] {
        session.RunInstall(form.Context, form);
        if (silent) form.Terminate();
    };
    form.DefaultFolderChosen = [&] {
        // A folder named in the switches replaces the default, and must be in the edit box before
        // the silent run starts below.
        if (switches.dir) form.edtFileDir->SetText(*switches.dir);
        if (silent) {
            form.ShowProgressPageOnly();
            form.btnInstClick();
        }
    };
    if (silent) form.ShowProgressPageOnly();
    form.Show();
    // Only a silent run ends here. With a normal window a failed check still enters the event
    // loop, and the exit code is taken from the session afterwards.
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
    // The what-if only asks whether another installer holds the mutex: it must leave no trace.
    if (switches.whatIf && SingleInstallation::HeldElsewhere()) return session.AnotherInstallationRunning(arguments);
    // Taken before the log is opened: the log named by the switches may be the running
    // installer's own.
    SingleInstallation single;
    if (!switches.whatIf && !single.Acquire()) {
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
    if (switches.whatIf) return RunWhatIf(session);
    session.CatchSystemRequests();
    return switches.mode == SetupMode::VerySilent ? RunVerySilent(session) : RunInWindow(session);
}

}  // namespace installer
