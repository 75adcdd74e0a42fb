#include "unattended/setup_session.h"

#include <cstdio>

#include "common/exit_record.h"
#include "dbservice/db_provisioning.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "unattended/system_requests.h"

namespace installer {

namespace {

// Joined with blanks and without quotes, so an argument that itself holds a blank looks like two
// in the log.
std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text = "Brennic";
    for (const std::string& a : arguments) text += " " + a;
    return text;
}

}  // namespace

int RefuseSwitches(const std::vector<std::string>& arguments, const std::string& reason) {
    std::fprintf(stderr, "Brennic: %s\n", win::text::GbkToUtf8(reason).c_str());
    SetupLog log;
    log.OpenRunLog();
    win::DWORD error = 0;
    if (std::optional<std::string> logFile = LogFileSwitch(arguments)) log.Open(*logFile, &error);
    log.Line("Command line: " + CommandLineText(arguments));
    log.Line("Refused: " + reason);
    log.Line("Nothing was changed.");
    log.Line("Exit code: 1");
    return static_cast<int>(SetupExitCode::StartupFailed);
}

bool SetupSession::Begin(const std::vector<std::string>& arguments, std::string* reason) {
    // A what-if writes nothing of its own accord, not even the always-on log: only a /LOG file
    // that its caller names.
    if (!switches_.whatIf) log_.OpenRunLog();
    win::DWORD error = 0;
    const bool opened = !switches_.logFile || log_.Open(*switches_.logFile, &error);
    log_.Line("Command line: " + CommandLineText(arguments));
    if (opened) return true;
    *reason = "cannot write the log file " + *switches_.logFile + " (error " + std::to_string(error) + ")";
    log_.Line("Start-up failed: " + *reason);
    startupFailed_ = true;
    return false;
}

void SetupSession::CatchSystemRequests() {
    auto sessionEnded = [this] { OnSessionEnded(); };
    // In the interactive window a request to end is the window's own close (FormClose), as ever.
    if (switches_.Unattended()) {
        WatchSystemRequests(static_cast<int>(SetupExitCode::CancelledDuringRun), sessionEnded);
    } else {
        WatchSessionEnd(sessionEnded);
    }
}

void SetupSession::OnSessionEnded() {
    log_.Line(phase_ == Phase::InRun ? "Outcome: the Windows session ended (log-off or shut-down) during the run; no "
                                       "undo, the next run installs over what this one left"
                                     : "The Windows session ended (log-off or shut-down)");
    common::EndProcessNow(End(ExitCode()));
}

UserInterface& SetupSession::Interface(const InstallContext& context, UserInterface* display) {
    if (!logged_) {
        UserInterface* inner = display;
        // A null display also gets SwitchAnswers, even in interactive mode, so that inner is never
        // null. SwitchAnswers keeps a reference to the context, which therefore must outlive this
        // interface.
        if (switches_.Unattended() || display == nullptr) {
            answers_ = std::make_unique<SwitchAnswers>(switches_, context, display);
            inner = answers_.get();
        }
        logged_ = std::make_unique<LoggedInterface>(log_, *inner);
        // The callback holds this session's address. The session can be neither copied nor moved,
        // because its log is not copyable, so the address stays good.
        logged_->beforePump = [this] { OnPump(); };
    }
    return *logged_;
}

void SetupSession::OnPump() {
    ReceiveSystemRequests();
    if (!CancelRequested() || phase_ != Phase::InRun) return;
    log_.Line("Outcome: cancelled during the run (termination requested); no undo");
    End(static_cast<int>(SetupExitCode::CancelledDuringRun));
    common::EndProcessNow(static_cast<int>(SetupExitCode::CancelledDuringRun));
}

bool SetupSession::CheckStartup(const InstallContext& context, bool settingsRead) {
    log_.Line("Installer version " + context.FFileVersion + " (build " + context.FBuildVersion + "), product " +
              context.FAppName);
    if (settingsRead && !context.FAppName.empty() && !context.FFileVersion.empty()) return true;
    // Makes ExitCode() return 1 and keeps Close() from logging a cancel as the outcome.
    startupFailed_ = true;
    log_.Line(settingsRead ? "Start-up failed: the installer's version block holds no usable build settings"
                           : "Start-up failed: the installer's build settings could not be read");
    return false;
}

std::string SetupSession::InstallFolder(const std::string& defaultInstallDir) const {
    return switches_.dir ? *switches_.dir : AddTrailingBackslash(defaultInstallDir);
}

int SetupSession::Ended(SetupExitCode code, const std::string& outcome) {
    log_.Line("Outcome: " + outcome);
    // code_ counts only in AfterRun, so both are set together. The exit code line is left to
    // End().
    phase_ = Phase::AfterRun;
    code_ = static_cast<int>(code);
    return code_;
}

int SetupSession::RunInstall(InstallContext& context, InstallWindow& window) {
    UserInterface& ui = Interface(context, nullptr);
    logged_->ForgetUndo();
    if (CancelRequested()) return Ended(SetupExitCode::DeclinedBeforeChanges, "cancelled before the run began; nothing was changed");
    const std::string folder = context.InstallDir();
    log_.Line("Installation folder: " + folder);
    // Refused up front rather than at the question, so that not even the product's running
    // programs are ended.
    if (switches_.Unattended() && !switches_.upgrade && !switches_.fresh && !DbServiceName.empty() &&
        FindDbService(DbServiceName) != 0)
        return Ended(SetupExitCode::DeclinedBeforeChanges,
                     "refused: /UPGRADE=no deletes the database of the existing installation and needs /FRESH "
                     "to confirm it; nothing was changed");

    phase_ = Phase::InRun;
    const SessionEndBlock sessionEndBlock(kInstallingReason);
    InstallRun run(context, ui, window);
    run.StartProduct = !switches_.noRun;
    InstallOutcome outcome;
    try {
        outcome = run.Run();
    } catch (const RunRefused& refused) {
        return Ended(SetupExitCode::DeclinedBeforeChanges, std::string("refused: ") + refused.what());
    }

    switch (outcome) {
        case InstallOutcome::Declined:
            return Ended(SetupExitCode::DeclinedBeforeChanges,
                         "declined before any change: the folder " + folder +
                             " is not empty and holds no installation (/CONTINUE=yes installs into it)");
        case InstallOutcome::OtherInstallation:
            return Ended(SetupExitCode::DeclinedBeforeChanges,
                         "declined before any change: the product's database service belongs to the installation in " +
                             run.OtherInstallation() + " (/DIR=\"" +
                             run.OtherInstallation().substr(0, run.OtherInstallation().size() - 1) +
                             "\" upgrades it there); nothing was changed");
        case InstallOutcome::RegistryUnreadable:
            return Ended(SetupExitCode::FailedBeforeExtraction,
                         "failed before any change: the registered services cannot be read");
        case InstallOutcome::TargetRefused:
            return Ended(SetupExitCode::FailedBeforeExtraction,
                         "failed before any change: the folder " + folder + " holds the running installer or its package");
        case InstallOutcome::NotEnoughSpace:
            return Ended(SetupExitCode::FailedBeforeExtraction,
                         "failed before any change: a drive has too little free space for the smart backup and the "
                         "installation");
        case InstallOutcome::ServiceNotStopped:
            return Ended(SetupExitCode::FailedBeforeExtraction,
                         "failed before the backup: a product service did not stop; nothing was backed up or changed");
        case InstallOutcome::BackupFailed:
            return Ended(SetupExitCode::FailedBeforeExtraction, "failed before the extraction: the smart backup failed");
        case InstallOutcome::PackageMissing:
            return Ended(SetupExitCode::FailedBeforeExtraction,
                         "failed before the extraction: the package " + run.PackageFile() + " is missing");
        case InstallOutcome::ExtractionFailed:
            LogUndo(context);
            return Ended(SetupExitCode::FailedAfterChanges, "failed after changes began: the package could not be extracted");
        case InstallOutcome::FinishedAfterFailure:
            LogUndo(context);
            return Ended(SetupExitCode::FailedAfterChanges,
                         "failed after changes began: the database or the registration of the product failed");
        case InstallOutcome::Finished:
            if (!context.FBackupFile.empty()) log_.Line("Smart backup of the old folder: " + context.FBackupFile);
            return Ended(SetupExitCode::Installed,
                         "installed version " + context.FFileVersion + " into " + folder +
                             (context.FCleanTarget ? " (new installation)"
                              : context.FUpgrade   ? " (upgrade: the database was kept)"
                                                   : " (fresh install: the old database was replaced)"));
    }
    return Ended(SetupExitCode::FailedAfterChanges, "failed after changes began");
}

void SetupSession::LogUndo(const InstallContext& context) {
    const UndoRecord& undo = logged_->Undo();
    // The first test that holds decides. The missing backup comes first, since without one there
    // is nothing to restore; failed is tested only after accepted, and an accepted undo without a
    // failure message counts as restored.
    if (context.FBackupFile.empty()) {
        log_.Line("Undo: not possible, this run made no smart backup (the folder was empty)");
    } else if (!undo.offered) {
        log_.Line("Undo: not offered for this failure; the smart backup " + context.FBackupFile +
                  " holds the folder as it was");
    } else if (!undo.accepted) {
        log_.Line("Undo: declined; the folder keeps what the failed run left; the smart backup " +
                  context.FBackupFile + " holds the folder as it was");
    } else if (undo.failed) {
        log_.Line("Undo: ran, but the smart backup " + context.FBackupFile + " could not be put back");
    } else {
        log_.Line("Undo: ran; " + context.InstallDir() + " was restored from the smart backup " + context.FBackupFile +
                  (context.FUpgrade ? "; the database files stay as the failed run left them (an upgrade's undo keeps them)"
                                    : "; the database files came back with it") +
                  "; the database service was registered and started again");
    }
}

// Before a run code_ still holds 0, which would mean installed, so the phase is asked first and
// code_ is read only after a run.
int SetupSession::ExitCode() const {
    switch (phase_) {
        case Phase::BeforeRun:
            return static_cast<int>(startupFailed_ ? SetupExitCode::StartupFailed : SetupExitCode::DeclinedBeforeChanges);
        case Phase::InRun:
            return static_cast<int>(SetupExitCode::CancelledDuringRun);
        case Phase::AfterRun:
            return code_;
    }
    return code_;
}

int SetupSession::Close() {
    // Only an open outcome is logged here: Ended() has logged that of a finished run, and
    // CheckStartup() the failed start-up.
    if (phase_ == Phase::InRun) log_.Line("Outcome: cancelled during the run; no undo");
    if (phase_ == Phase::BeforeRun && !startupFailed_) log_.Line("Outcome: cancelled before any change");
    return End(ExitCode());
}

int SetupSession::AnotherInstallationRunning(const std::vector<std::string>& arguments) {
    std::fprintf(stderr, "Brennic: another installation is running on this machine; nothing was changed\n");
    win::DWORD error = 0;
    if (!switches_.whatIf) log_.OpenRunLog();
    if (switches_.logFile) log_.Open(*switches_.logFile, &error, true);
    log_.Line("Command line: " + CommandLineText(arguments));
    log_.Line("Outcome: another installation is running on this machine; nothing was changed");
    // 6 with or without switches: the wizard has always ended so here.
    const int code = static_cast<int>(SetupExitCode::AnotherInstallationRunning);
    log_.Line("Exit code: " + std::to_string(code));
    endLogged_ = true;
    return code;
}

int SetupSession::End(int code) {
    // Without switches every way out is 0, as the wizard always ended.
    if (!switches_.given) code = 0;
    if (!endLogged_) log_.Line("Exit code: " + std::to_string(code));
    endLogged_ = true;
    return code;
}

}  // namespace installer
