// Stopping the product services (and, for a clean target, removing them and emptying the folder)
// and deleting the old database files on a fresh install.
#include "common/folder_tree.h"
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
    if (!context_.FCleanTarget) return;

    ui_.ShowStatus("卸载数据库服务");
    RemoveServiceByName(DbServiceName);
    ui_.ShowStatus("卸载Kanvio自动备份服务");
    RemoveServiceByName(kBackupServiceName);
    ui_.ShowStatus("卸载FTP服务");
    RemoveServiceByName(kFtpServiceName);
    const std::string dir = context_.InstallDir();
    if (MayEmptyFolder(dir)) common::DeleteFolderTree(dir, false);
}

void PreviousInstallation::RemoveOldDatabase() {
    if (context_.FCleanTarget || context_.FUpgrade) return;
    // The old database goes only when this run's backup archive holds it, and only what it holds.
    if (context_.FBackupFile.empty() || !win::FileExists(context_.FBackupFile)) return;
    const std::string data = context_.InstallDir() + "VelmoraMySQL\\data\\";
    // Hidden and system files stay out of the backup, so they stay on disk as well.
    if (MayEmptyFolder(data))
        DeleteFilesBelow(data, [](const win::TSearchRec& file) { return !(file.Attr & (win::faHidden | win::faSysFile)); });
}

}  // namespace installer
