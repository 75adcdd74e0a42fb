#include "pipeline/install_run.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/zip_size.h"
#include "common/folder_tree.h"
#include "common/own_executable.h"
#include "dbservice/db_provisioning.h"
#include "dbservice/poll_clock.h"
#include "dbupgrade/db_upgrade.h"
#include "pipeline/free_space.h"
#include "pipeline/install_plan.h"
#include "pipeline/package_extraction.h"
#include "pipeline/package_list.h"
#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"
#include "pipeline/smart_backup.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace installer {

namespace {

// The seam with the last progress value remembered: the closing stretch fills the bar from
// wherever the extraction left it.
class TrackedProgress final : public UserInterface {
public:
    explicit TrackedProgress(UserInterface& ui) : ui_(ui) {}
    void ShowStatus(const std::string& text) override { ui_.ShowStatus(text); }
    void SetProgress(double percent) override {
        position_ = percent;
        ui_.SetProgress(percent);
    }
    void ShowProgressBar() override { ui_.ShowProgressBar(); }
    void HideProgressBar() override { ui_.HideProgressBar(); }
    void ShowErrMsg(const std::string& message) override { ui_.ShowErrMsg(message); }
    bool ShowConfirmMsg(const std::string& message) override { return ui_.ShowConfirmMsg(message); }
    bool ShowConfirmYesNoMsg(const std::string& message) override { return ui_.ShowConfirmYesNoMsg(message); }
    void ProcessMessages() override { ui_.ProcessMessages(); }
    void SetBusyCursor(bool busy) override { ui_.SetBusyCursor(busy); }
    void LogLine(const std::string& line) override { ui_.LogLine(line); }
    double position() const { return position_; }

private:
    UserInterface& ui_;
    double position_ = 0;
};

// Hands the window the release of the run's connections for as long as the run holds them.
class ConnectionReleaseForWindow {
public:
    ConnectionReleaseForWindow(InstallWindow& window, dbupgrade::DbUpgrade& db) : window_(window) {
        window_.SetConnectionRelease([&db] { db.CloseConnections(); });
    }
    ~ConnectionReleaseForWindow() { window_.SetConnectionRelease(nullptr); }

private:
    InstallWindow& window_;
};

// The folders that a run creates for its installation folder (it and the missing folders above
// it): when the run ends before anything was put into them (too little space, a failed backup),
// they go again, so that a refused run leaves no trace. Only empty folders are removed.
class CreatedFolders {
public:
    explicit CreatedFolders(const std::string& installDir) {
        std::string folder = installDir;
        while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
        while (folder.size() > 3 && !win::DirectoryExists(folder)) {
            missing_.push_back(folder);
            folder = win::paths::ParentOf(folder);
        }
    }
    ~CreatedFolders() {
        for (const std::string& folder : missing_) {
            if (!win::DirectoryExists(folder) || !IsFolderEmpty(folder + "\\")) return;
            win::RemoveDirectoryA(folder.c_str());
        }
    }
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;

private:
    std::vector<std::string> missing_;  // the deepest first
};

}  // namespace

std::string DefaultPackageFile() { return win::paths::ParentOf(common::OwnExecutablePath()) + "\\inst.dll"; }

InstallRun::InstallRun(InstallContext& context, UserInterface& ui, InstallWindow& window, std::string packageFile)
    : context_(context), ui_(ui), window_(window),
      packageFile_(packageFile.empty() ? DefaultPackageFile() : std::move(packageFile)) {}

InstallOutcome InstallRun::Run() {
    // The run starts only from a filled path box: with an empty one the folder would be "\",
    // the root of the current drive.
    if (context_.PathBoxText && context_.PathBoxText().empty()) return InstallOutcome::Declined;

    TrackedProgress ui(ui_);
    PreviousInstallation previous(context_, ui);

    // The plan: every decision taken from the machine before the first change. Whether the
    // product's service exists decides between upgrade and fresh install, and with it whether the
    // old data is deleted: a registry that cannot be read stops the run before anything is changed.
    InstallPlan plan;
    try {
        plan = DecideInstallPlan(context_, packageFile_);
        otherInstallation_ = plan.otherInstallation;
        // The product's database service belongs to an installation elsewhere: the run goes
        // there, or nowhere, so that the service and the data it serves are never cut apart.
        if (!otherInstallation_.empty()) {
            if (!ui.ShowConfirmMsg(OtherInstallationQuestion(otherInstallation_))) {
                window_.ShowSetDirPage();
                return InstallOutcome::OtherInstallation;
            }
            window_.SetInstallFolder(otherInstallation_);
            plan = DecideInstallPlan(context_, packageFile_);
        }
    } catch (const RegistryReadError& error) {
        ui.ShowErrMsg(error.what());
        return InstallOutcome::RegistryUnreadable;
    }

    // The preparation empties the target folder or parts of it: never the folder that holds the
    // running installer or its package.
    const std::string installDir = plan.installDir;
    if (plan.targetHoldsInstaller) {
        ui.ShowErrMsg("不能安装到安装程序所在的文件夹：\r\n" + installDir + "\r\n请选择其他安装路径。");
        window_.ShowSetDirPage();
        return InstallOutcome::TargetRefused;
    }

    // Preparation: the target folder and the old installation.
    const CreatedFolders createdFolders(installDir);
    context_.FCleanTarget = true;
    if (!previous.CheckTargetFolder(plan.target)) {
        window_.ShowSetDirPage();
        return InstallOutcome::Declined;
    }
    window_.HideInstallLinks();
    ui.ProcessMessages();
    // Nothing is ended, stopped or written before the drives are known to take the backup and
    // the unpacked package: a disk that fills half-way would leave neither the old nor the new.
    if (plan.spaceShortage) {
        ShowBackupFailure(ui, *plan.spaceShortage);
        return InstallOutcome::NotEnoughSpace;
    }
    previous.StopOldPrograms(plan.programsToEnd);
    context_.FBackupFile.clear();
    context_.FUpgrade = false;
    const std::string staleCopy = context_.InstallDir() + "inst.dll";
    if (win::FileExists(staleCopy)) win::DeleteFileA(staleCopy.c_str());
    previous.DecideUpgrade(plan.asksUpgrade);
    // A server that has not stopped is never backed up or overwritten.
    if (!previous.StopOldServices()) return InstallOutcome::ServiceNotStopped;
    // The backup passes over an empty folder by itself. It comes before a clean target is
    // emptied: the files of a folder that is no installation are the user's too.
    if (!previous.SmartBackup()) return InstallOutcome::BackupFailed;
    previous.ClearCleanTarget();
    previous.RemoveOldDatabase();
    if (!win::DirectoryExists(context_.InstallDir() + "lib")) win::ForceDirectories(context_.InstallDir() + "lib");

    // Extraction.
    ui.SetProgress(0);
    ui.ShowProgressBar();
    ui.ProcessMessages();
    DbServiceSetup dbService(context_, ui);
    if (!win::FileExists(packageFile_)) {
        window_.HideForwardLinks();
        dbService.RegisterAndStartDbService();
        // The status line must not keep the service's success text under the failure.
        ui.ShowStatus("安装包文件损坏，请重新下载安装！");
        ui.ShowErrMsg("安装包文件损坏，请重新下载安装！");
        return InstallOutcome::PackageMissing;
    }
    InstallerFirewallException installerException(common::OwnExecutablePath());
    ui.ProcessMessages();
    ui.ShowStatus("正在进行程序安装...");
    dbupgrade::DbUpgrade db(context_, ui);
    ConnectionReleaseForWindow releaseOnClose(window_, db);
    ShortcutChanges shortcuts;
    Rollback rollback(context_, ui, [&db] { db.CloseScriptStore(); }, &shortcuts);
    if (!PackageExtraction(context_, ui).UnzipPackage(packageFile_, context_.InstallDir())) {
        rollback.RollbackInstall();
        // After an undo the status line holds the restarted service's success text.
        ui.ShowStatus("解压安装程序失败");
        ui.ShowErrMsg("解压安装程序失败");
        return InstallOutcome::ExtractionFailed;
    }
    // The server folder keeps only what the package carries (read again from the archive just
    // extracted; an archive that cannot be read again leaves that comparison out).
    // The same names tell the removal program what the package brought (package_list.h); a
    // list that cannot be written leaves the earlier one, and the removal keeps more.
    try {
        const std::vector<std::string> entries = archive::EntryNames(packageFile_);
        dbService.UsePackageEntries(entries);
        if (!WritePackageList(context_.InstallDir(), InstalledPackageFiles(context_.InstallDir(), entries)))
            ui.LogLine(std::string("The list of the package's files could not be written: ") + kPackageListName);
    } catch (const archive::ArchiveError&) {
    }

    // The database stretch: however it is left, the closing stretch follows.
    std::exception_ptr raised;
    bool databaseUpToDate = false;
    try {
        [&] {
            ui.ShowStatus("");
            CreateDesktopShortcut(context_, &shortcuts);
            CreateStartMenuShortcuts(context_, &shortcuts);
            // The scripts run only on the server this run started: without it, whatever listens
            // at the configured port is someone else's.
            bool serverStarted = true;
            if (!DbServiceName.empty()) {
                if (!dbService.WriteDbConfig()) {
                    ui.ShowStatus(ShortCompanyName + "数据库服务文件配置失败!");
                    ui.ProcessMessages();
                    PollSleep(500);
                    rollback.RollbackInstall();
                    if (!context_.FBackupFile.empty()) return;
                }
                ui.ShowStatus("正在安装及启动服务 " + DbServiceName + "，请稍等 ...");
                ui.ProcessMessages();
                if (!dbService.InstallDbServiceByScript(DbServiceName)) {
                    serverStarted = false;
                    ui.ShowStatus("启动" + ShortCompanyName + "数据库服务失败，请稍后再试。");
                    ui.ProcessMessages();
                    PollSleep(500);
                    rollback.RollbackInstall();
                    if (!context_.FBackupFile.empty()) return;
                }
            }
            const std::string dir = context_.InstallDir();
            if (win::FileExists(dir + "KvoMySQL.exe")) {
                // The service manager ships at the top of the package and lives beside the server.
                win::CopyFileA((dir + "KvoMySQL.exe").c_str(), (dir + "VelmoraMySQL\\KvoMySQL.exe").c_str(), win::FALSE);
                win::DeleteFileA((dir + "KvoMySQL.exe").c_str());
            }
            if (!serverStarted || !db.OpenConnections()) {
                ui.ShowErrMsg("连接数据库失败！更新数据库失败！");
                rollback.RollbackInstall();
                return;
            }
            if (!db.RunSchemaUpgrade()) {
                ui.ShowErrMsg("更新数据库脚本失败！");
                rollback.RollbackInstall();
                return;
            }
            db.WriteUpdateLog("成功安装版本： " + context_.FFileVersion);
            databaseUpToDate = true;
        }();
    } catch (...) {
        raised = std::current_exception();
    }

    // Closing stretch.
    common::DeleteFolderTree(context_.InstallDir() + "RepairFile", true);
    previous.MigrateBackupFolders();
    ui.ShowStatus("正在初始化启动程序..");
    ui.ProcessMessages();
    for (double position = ui.position(); position < 100;) {
        position += 1;
        ui.SetProgress(position);
        ui.ProcessMessages();
        PollSleep(10);
    }
    bool registered = false;
    try {
        const std::string dir = context_.InstallDir();
        if (win::FileExists(dir + "inst.dll")) win::DeleteFileA((dir + "inst.dll").c_str());
        RegisterProduct(context_);
        registered = true;
        if (StartProduct) win::WinExec(("\"" + dir + DbServiceName + ".exe\"").c_str(), win::SW_SHOW);
    } catch (...) {
        // A failed registration skips the rest of the block; the installer still ends.
    }
    db.CloseConnections();
    if (raised) {
        // The installer has no system message box: the error goes to its own error dialog.
        try {
            std::rethrow_exception(raised);
        } catch (const std::exception& e) {
            ui.ShowErrMsg(e.what());
        } catch (...) {
            ui.ShowErrMsg("安装过程中出现未知错误");
        }
    }
    window_.Terminate();
    return databaseUpToDate && registered && !raised ? InstallOutcome::Finished : InstallOutcome::FinishedAfterFailure;
}

}  // namespace installer
