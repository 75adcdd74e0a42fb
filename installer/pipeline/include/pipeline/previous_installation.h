// What the install run does with whatever an earlier installation left before the package is
// extracted: the target-folder check, ending the product's programs, the choice between
// upgrade and fresh install, stopping the product services, the smart backup of the folder,
// for a clean target the removal of the services and of the files the backup holds, the removal
// of the old database on a fresh install, and the rename of the old picture backup folders at
// the end of the run.
#pragma once

#include <string>
#include <vector>

#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "pipeline/install_plan.h"

namespace installer {

// The question before a non-empty target folder is used.
inline constexpr const char kContinueInstallQuestion[] = "当前安装路径可能已安装过本软件，是否继续执行安装？";
// The upgrade question and the warning before a fresh install replaces an existing one.
inline constexpr const char kUpgradeQuestion[] = "发现旧的Kanvio软件，是否在旧版本上升级？";
inline constexpr const char kFreshInstallWarning[] =
    "警告：您选择了安装全新的Kanvio软件，旧的数据文件将被完全删除！\r\n\r\n确定要删除旧的数据库，全新安装Kanvio软件吗？";

// The automatic backup service and the FTP service of the product.
inline constexpr const char kBackupServiceName[] = "BackstowService";
inline constexpr const char kFtpServiceName[] = "Orlix Server";

// The error dialog when a product service did not stop; name: the service's name, label: the
// service as the status texts name it ("数据库服务").
std::string NotStoppedMessage(const std::string& name, const std::string& label);

// True when the folder holds no entry other than "." and ".." (hidden and system entries and
// subfolders count); also true when it cannot be listed. With or without a trailing backslash.
bool IsFolderEmpty(const std::string& Folder);

// True when the file lies in the folder or in one of its subfolders (paths compared the way
// Windows names them: without regard to letter case, "." and ".." folded).
bool FolderHolds(const std::string& folder, const std::string& file);

// True when both paths name the same folder (compared like FolderHolds; a trailing backslash
// does not count).
bool SameFolder(const std::string& a, const std::string& b);

// The question when the product's database service belongs to an installation in another
// folder than the chosen one: "是" moves the run to that folder, anything else declines.
std::string OtherInstallationQuestion(const std::string& otherFolder);

// The folder of another installation that owns the product's registered database service (the
// folder of its server program, when that folder still holds the server), or empty when the
// service belongs to `installDir`, does not exist or lies elsewhere. Raises RegistryReadError
// when the registered services cannot be read.
std::string OtherInstallationFolder(const std::string& installDir);

// True when the folder holds conf\config.ini and a non-empty product database folder
// (VelmoraMySQL\data\ + DbServiceName).
bool HoldsProductDatabase(const std::string& dir);

// The main window's operations on the previous installation, in the order the install run calls
// them. They read and set the flags of the install context (FCleanTarget, FUpgrade, FBackupFile).
class PreviousInstallation {
public:
    PreviousInstallation(InstallContext& context, UserInterface& ui) : context_(context), ui_(ui) {}

    // The folder of another installation that owns the product's registered database service
    // (the folder of its server program, when that folder still holds the server), or empty
    // when the service belongs to the installation folder, does not exist or lies elsewhere.
    // A run into another folder would remove that service and strand the installation's data.
    // Raises RegistryReadError when the registered services cannot be read.
    std::string OtherInstallationFolder() const;

    // Creates the installation folder when missing; for a non-empty folder clears FCleanTarget
    // when it holds conf\config.ini and asks whether to go on. False when the user declines.
    bool CheckTargetFolder();
    // The same for a folder in the state the plan found (TargetStateOf).
    bool CheckTargetFolder(TargetState state);

    // Ends the product's running programs one by one, with a pause after each, then sweeps the tray.
    void StopOldPrograms();
    void StopOldPrograms(const std::vector<OldProgram>& programs);

    // When the product's database service exists, or the folder holds an installation with its
    // database (HoldsProductDatabase), asks until the user chooses the upgrade or confirms the
    // warning before a fresh install; sets FUpgrade. Raises RegistryReadError when the registered
    // services cannot be read.
    void DecideUpgrade();
    // The same when the plan has found whether the question is asked (InstallPlan::asksUpgrade).
    void DecideUpgrade(bool asksUpgrade);

    // True when the installation folder holds conf\config.ini and a non-empty product database
    // folder (VelmoraMySQL\data\ + DbServiceName).
    bool HoldsProductDatabase() const;

    // Stops the three product services, the database service first, each waited for until it
    // and its program have ended (service_wait.h), with a status text while a stop takes long.
    // False when one did not stop: the services this call stopped are started again, the one
    // that did not stop is left as it is, and the failure is on the status line and in an
    // error dialog (NotStoppedMessage). Nothing else has been touched then.
    bool StopOldServices();

    // For a clean target, after the smart backup: removes the three product services and deletes
    // every file below the installation folder that this run's backup archive holds (the folders
    // stay, and so do the hidden and system files the backup leaves out). Without an archive of
    // this run no file is deleted.
    void ClearCleanTarget();

    // Zips a non-empty installation folder into the hidden backup folder of the install drive
    // and sets FBackupFile. On failure restarts the database service, reports the failure on the
    // status line and in an error dialog, leaves FBackupFile empty and returns false.
    bool SmartBackup();

    // On a fresh install over an existing installation, deletes every file below the database
    // server's data folder (the backup of this run holds them).
    void RemoveOldDatabase();

    // Gives the old picture backup folders of the install drive their new names.
    void MigrateBackupFolders();

private:
    InstallContext& context_;
    UserInterface& ui_;
};

}  // namespace installer
