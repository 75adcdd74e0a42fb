// One start of the installer with switches: the log, the user interface that the start-up and
// the install run report through, the run itself and the exit code the process ends with.
//
// Exit codes: 0 installed; 1 start-up failed (bad switches, version block, build settings);
// 2 cancelled or declined before any change; 3 failed before the extraction; 4 failed after
// changes began; 5 cancelled during the run; 6 another installation is running (nothing
// changed). Without switches the wizard runs in a session too, for its always-on log
// (setup_log.h), and ends with 0 as it always did (6 while another installation runs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "pipeline/install_run.h"
#include "unattended/logged_interface.h"
#include "unattended/setup_log.h"
#include "unattended/setup_switches.h"
#include "unattended/switch_answers.h"

namespace installer {

enum class SetupExitCode : int {
    Installed = 0,
    StartupFailed = 1,
    DeclinedBeforeChanges = 2,
    FailedBeforeExtraction = 3,
    FailedAfterChanges = 4,
    CancelledDuringRun = 5,
    AnotherInstallationRunning = 6,
};

// Bad switches: the reason goes to standard error, to the always-on log and, when /LOG= can be
// made out, to that log.
// Returns exit code 1; nothing else happens.
int RefuseSwitches(const std::vector<std::string>& arguments, const std::string& reason);

class SetupSession {
public:
    explicit SetupSession(SetupSwitches switches) : switches_(std::move(switches)) {}

    const SetupSwitches& Switches() const { return switches_; }
    SetupLog& Log() { return log_; }

    // Opens the always-on log and the /LOG= file, if any, and logs the command line. False with
    // the reason (logged too) when the /LOG= file cannot be made.
    bool Begin(const std::vector<std::string>& arguments, std::string* reason);

    // In the silent modes a termination request (on Windows WM_CLOSE to the installer's
    // windows, as `taskkill` without /f sends it; on Linux SIGTERM or Ctrl+C; in the
    // interactive window WM_CLOSE closes the window as ever) takes effect at the run's next
    // pending-events call: the log says so and the process ends with 5. A second request ends
    // the process at once. While a run changes the machine, the Windows session may not end;
    // when it ends anyway, the log says so and the process ends at once, as after a crash
    // (the next run recovers). See system_requests.h.
    void CatchSystemRequests();

    // The interface that the start-up and every run report through: the log in front of the
    // window (`display`), or in front of the switches' answers in a silent mode (`display`,
    // the window of /SILENT, or null). Made on the first call.
    UserInterface& Interface(const InstallContext& context, UserInterface* display);

    // After the build settings were read (or failed to be): logs the installer's version; false,
    // with the start-up failure logged and exit code 1 set, when the settings cannot carry a run.
    bool CheckStartup(const InstallContext& context, bool settingsRead);

    // The folder the run installs into: /DIR= or the default folder.
    std::string InstallFolder(const std::string& defaultInstallDir) const;

    // One install run through Interface(); logs its outcome and returns its exit code.
    int RunInstall(InstallContext& context, InstallWindow& window);

    // The run of /WHATIF for the context's folder, after the start-up: the plan's report
    // (whatif_report.h) on standard output and in the log; returns the exit code that the run
    // would end with before its first change. Changes nothing.
    int WhatIf(const InstallContext& context, const std::string& folderReason, const std::string& packageFile);

    // The code the process would end with now: 1 after a failed start-up, 2 before any run,
    // 5 while a run is in progress, the last run's code after it.
    int ExitCode() const;

    // The window was closed (a cancel link, the close picture): logs how far the run had come
    // and returns End(ExitCode()).
    int Close();

    // Another installer holds the machine's installation mutex: says so on standard error and,
    // where the /LOG= file can be written, in it (appended: it may be the running installer's
    // own log, which is not replaced), and returns 6. Nothing else happens.
    int AnotherInstallationRunning(const std::vector<std::string>& arguments);

    // Logs the exit code (once) and returns it; without switches the code is 0.
    int End(int code);

private:
    int Ended(SetupExitCode code, const std::string& outcome);
    void LogUndo(const InstallContext& context);
    void OnPump();
    void OnSessionEnded();

    enum class Phase { BeforeRun, InRun, AfterRun };

    SetupSwitches switches_;
    SetupLog log_;
    std::unique_ptr<SwitchAnswers> answers_;
    std::unique_ptr<LoggedInterface> logged_;
    Phase phase_ = Phase::BeforeRun;
    bool startupFailed_ = false;
    int code_ = 0;
    bool endLogged_ = false;
};

}  // namespace installer
