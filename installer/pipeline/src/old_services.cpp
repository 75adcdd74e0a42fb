// Stopping the product services, and for a clean target removing them and emptying the folder
// once the backup holds its files; deleting the old database files on a fresh install.
#include "dbservice/service_functions.h"
#include "file_sweep.h"
#include "folder_guard.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

namespace installer {

void PreviousInstallation::StopOldServices() {
    ui_.ShowStatus("停止数据库服务");
    StopServiceByName(DbServiceName);
    ui_.ProcessMessages();
    ui_.ShowStatus("");
    ui_.ShowStatus("停止Kanvio自动备份服务");
    StopServiceByName(kBackupServiceName);
    ui_.ShowStatus("停止FTP服务");
    StopServiceByName(kFtpServiceName);
    ui_.ProcessMessages();
}

namespace {

// What the smart backup leaves out (hidden and system files) stays on disk, so that the run
// deletes nothing its backup archive does not hold.
bool HeldByBackup(const win::TSearchRec& file) { return !(file.Attr & (win::faHidden | win::faSysFile)); }

bool BackupWritten(const InstallContext& context) {
    return !context.FBackupFile.empty() && win::FileExists(context.FBackupFile);
}

}  // namespace

void PreviousInstallation::ClearCleanTarget() {
    if (!context_.FCleanTarget) return;
    ui_.ShowStatus("卸载数据库服务");
    RemoveServiceByName(DbServiceName);
    ui_.ShowStatus("卸载Kanvio自动备份服务");
    RemoveServiceByName(kBackupServiceName);
    ui_.ShowStatus("卸载FTP服务");
    RemoveServiceByName(kFtpServiceName);
    const std::string dir = context_.InstallDir();
    if (BackupWritten(context_) && MayEmptyFolder(dir)) DeleteFilesBelow(dir, HeldByBackup);
}

void PreviousInstallation::RemoveOldDatabase() {
    if (context_.FCleanTarget || context_.FUpgrade) return;
    // The old database goes only when this run's backup archive holds it, and only what it holds.
    if (!BackupWritten(context_)) return;
    const std::string data = context_.InstallDir() + "VelmoraMySQL\\data\\";
    if (MayEmptyFolder(data)) DeleteFilesBelow(data, HeldByBackup);
}

}  // namespace installer
