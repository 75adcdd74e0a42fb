#include "clearout/installation_folder.h"

#include "dbservice/db_provisioning.h"
#include "installer/install_context.h"
#include "installer/registry_view.h"
#include "pipeline/previous_installation.h"
#include "pipeline/system_registration.h"
#include "platform/registry.h"

namespace clearout {

std::string RegisteredRootDir() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, installer::kRootDirKey, 0,
                           win::KEY_READ | installer::kProductRegistryView, &key) != win::ERROR_SUCCESS)
        return "";
    char data[1024] = {};
    win::DWORD size = sizeof data - 1;
    win::DWORD type = 0;
    const bool read = win::RegQueryValueExA(key, "rootdir", nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size) ==
                          win::ERROR_SUCCESS &&
                      type == win::REG_SZ;
    win::RegCloseKey(key);
    return read ? std::string(data) : std::string();
}

InstallationCheck CheckInstallationFolder(const std::string& ownFolder) {
    const std::string rootDir = RegisteredRootDir();
    if (!rootDir.empty() && !installer::SameFolder(rootDir, ownFolder))
        return {false, "注册表记录的安装位置（" + rootDir + "）与卸载程序所在的文件夹（" + ownFolder +
                           "）不一致，没有删除任何内容。"};
    std::string serviceFolder;
    try {
        serviceFolder = installer::DbServiceName.empty() ? "" : installer::DbServiceFolder(installer::DbServiceName);
    } catch (...) {
        return {false, "无法读取系统服务的注册信息，没有删除任何内容。"};
    }
    if (!serviceFolder.empty() && !installer::SameFolder(serviceFolder, ownFolder))
        return {false, "数据库服务（" + installer::DbServiceName + "）属于另一个文件夹（" + serviceFolder +
                           "）中的安装，与卸载程序所在的文件夹（" + ownFolder + "）不一致，没有删除任何内容。"};
    return {true, ""};
}

}  // namespace clearout
