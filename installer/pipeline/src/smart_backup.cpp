// The smart backup: the whole installation folder as a password-protected archive on the install
// drive, made before anything of it is replaced, and the source of the rollback.
#include "pipeline/smart_backup.h"

#include <exception>

#include "archive/leftovers.h"
#include "archive/zip_folder.h"
#include "common/build_settings.h"
#include "dbservice/db_provisioning.h"
#include "file_sweep.h"
#include "folder_guard.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/find.h"

namespace installer {

std::string BackupFolder(const std::string& installDrive) { return installDrive + ":\\VelmoraBack\\"; }

std::string BackupArchiveName(const std::string& appName, const std::string& buildVersion, const std::tm& localTime) {
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &localTime);
    return appName + "-" + buildVersion + "-" + stamp + ".db";
}

namespace {

// Deletes the unfinished archives that an interrupted backup left in the backup folder.
void RemoveBackupLeftovers(const std::string& backupFolder) {
    win::TSearchRec rec;
    if (win::FindFirst(backupFolder + "*.*", win::faAnyFile, rec) != 0) return;
    do {
        if (!(rec.Attr & win::faDirectory) && archive::IsArchiveLeftover(rec.Name, ".db"))
            win::DeleteFileA((backupFolder + rec.Name).c_str());
    } while (win::FindNext(rec) == 0);
    win::FindClose(rec);
}

}  // namespace

bool PreviousInstallation::SmartBackup() {
    const std::string dir = context_.InstallDir();
    // What a killed run left half-written is nobody's data: it goes before it could be backed up.
    if (MayEmptyFolder(dir))
        DeleteFilesBelow(dir, [](const win::TSearchRec& file) { return archive::IsExtractionLeftover(file.Name); });
    RemoveBackupLeftovers(BackupFolder(context_.FInstallDrive));
    if (IsFolderEmpty(dir)) return true;
    ui_.ShowStatus("正在进行智能备份..");
    ui_.ProcessMessages();

    const std::string folder = BackupFolder(context_.FInstallDrive);
    if (!win::DirectoryExists(folder) && win::ForceDirectories(folder))
        win::SetFileAttributesA(folder.c_str(), win::FILE_ATTRIBUTE_HIDDEN);

    try {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        context_.FBackupFile = folder + BackupArchiveName(context_.FAppName, context_.FBuildVersion, local);

        archive::ZipFolderOptions options;
        options.password = settings::kPackagePassword;
        options.level = 6;
        options.onPercent = [this](int percent) {
            ui_.ShowProgressBar();
            ui_.SetProgress(percent);
        };
        archive::ZipFolder(dir, context_.FBackupFile, options);
        return true;
    } catch (const std::exception& error) {
        // A backup that was not written must never be taken for one: no rollback may restore from it.
        context_.FBackupFile.clear();
        DbServiceSetup(context_, ui_).RegisterAndStartDbService();
        ui_.ShowStatus("进行智能备份失败！");
        ui_.ShowErrMsg(std::string("进行智能备份失败！ 错误：\r\n") + error.what() + "\r\n");
        ui_.HideProgressBar();
        return false;
    }
}

}  // namespace installer
