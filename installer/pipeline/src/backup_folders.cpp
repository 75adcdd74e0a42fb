// The picture backup folders of older versions get the names the product uses now.
#include "pipeline/backup_folders.h"

#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/shell_file_operation.h"

namespace installer {

std::string PictureBackupRoot(const std::string& installDrive) { return installDrive + ":\\Kanvio备份\\"; }

// The order matters: the four subfolders are renamed while their parent still has its old path,
// then the parent, and last the folder around them. On drive D, 收入 thus ends up as
// D:\Kanvio备份\FtpPhoto\AccountPhoto\in. MigrateBackupFolders relies on the outermost folder being
// the last entry.
std::vector<FolderRename> PictureFolderRenames(const std::string& installDrive) {
    const std::string r = PictureBackupRoot(installDrive);
    const std::string book = r + "病例图片\\账本图片";
    return {
        {book + "\\收入", book + "\\in"},
        {book + "\\支出", book + "\\out"},
        {book + "\\存款", book + "\\deposit"},
        {book + "\\取现", book + "\\UnionPay"},
        {book, r + "病例图片\\AccountPhoto"},
        {r + "病例图片", r + "FtpPhoto"},
    };
}

bool ShellRenamePath(const std::string& OldPath, const std::string& NewPath) {
    // Each path is a list of one, ended by a double NUL.
    const std::string from = OldPath + '\0';
    const std::string to = NewPath + '\0';
    win::SHFILEOPSTRUCTA operation{};
    operation.hwnd = nullptr;
    operation.wFunc = win::FO_RENAME;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = win::FOF_SILENT | win::FOF_NOCONFIRMATION;
    return win::SHFileOperationA(&operation) == 0;
}

void PreviousInstallation::MigrateBackupFolders() {
    const std::vector<FolderRename> renames = PictureFolderRenames(context_.FInstallDrive);
    // A missing old folder is skipped and a failed rename does not stop the later ones, so the
    // list can be run again on folders already renamed.
    for (const FolderRename& rename : renames)
        if (win::DirectoryExists(rename.oldPath)) ShellRenamePath(rename.oldPath, rename.newPath);
    const std::string casePictures = renames.back().oldPath;
    const std::string ftpPhoto = renames.back().newPath;
    // FtpPhoto is created only when neither name exists; after a failed rename the old folder
    // keeps its pictures without an empty new one beside it.
    if (!win::DirectoryExists(casePictures) && !win::DirectoryExists(ftpPhoto)) win::ForceDirectories(ftpPhoto);
}

}  // namespace installer
