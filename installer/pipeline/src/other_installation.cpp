// The installation that owns the product's database service when it is not the chosen folder.
#include "dbservice/db_provisioning.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

namespace installer {

std::string OtherInstallationQuestion(const std::string& otherFolder) {
    return "Kanvio已安装在另一个文件夹：\r\n" + otherFolder +
           "\r\n其数据库服务属于该安装，在此安装会使它的数据无法使用。\r\n\r\n是否改为在该文件夹上升级？"
           "（选择“否”返回选择安装路径）";
}

std::string OtherInstallationFolder(const std::string& installDir) {
    if (DbServiceName.empty()) return std::string();
    const std::string folder = DbServiceFolder(DbServiceName);
    if (folder.empty() || SameFolder(folder, installDir)) return std::string();
    // A service whose server is gone strands nothing: it is the run's to replace.
    if (!win::DirectoryExists(folder + "VelmoraMySQL\\bin")) return std::string();
    return folder;
}

std::string PreviousInstallation::OtherInstallationFolder() const {
    return installer::OtherInstallationFolder(context_.InstallDir());
}

}  // namespace installer
