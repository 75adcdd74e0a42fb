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

void ShowBackupFailure(UserInterface& ui, const std::string& reason) {
    ui.ShowStatus("进行智能备份失败！");
    ui.ShowErrMsg("进行智能备份失败！ 错误：\r\n" + reason + "\r\n");
    ui.HideProgressBar();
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

// The archive's path in the folder: the name as given, or with " (2)", " (3)" ... before the
// extension when an archive of that name exists (two runs within one second), so that no
// archive of an earlier run is ever replaced.
std::string UnusedArchivePath(const std::string& folder, const std::string& name) {
    std::string path = folder + name;
    const std::string stem = name.substr(0, name.size() - 3);  // without ".db"
    for (int n = 2; win::FileExists(path); ++n) path = folder + stem + " (" + std::to_string(n) + ").db";
    return path;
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
        context_.FBackupFile = UnusedArchivePath(folder, BackupArchiveName(context_.FAppName, context_.FBuildVersion, local));

        archive::ZipFolderOptions options;
        options.password = settings::kPackagePassword;
        options.level = 6;
        options.onRetry = [this](const std::string& line) { ui_.LogLine(line); };
        options.onPercent = [this](int percent) {
            ui_.ShowProgressBar();
            ui_.SetProgress(percent);
        };
        const archive::ZipFolderSummary stored = archive::ZipFolder(dir, context_.FBackupFile, options);
        // Whoever restores from the archive must know what it does not hold.
        for (const std::string& link : stored.leftOutLinks) ui_.LogLine("智能备份不包含链接（未跟随）：" + link);
        return true;
    } catch (const std::exception& error) {
        // A backup that was not written must never be taken for one: no rollback may restore from it.
        context_.FBackupFile.clear();
        DbServiceSetup(context_, ui_).RegisterAndStartDbService();
        ShowBackupFailure(ui_, error.what());
        return false;
    }
}

}  // namespace installer
