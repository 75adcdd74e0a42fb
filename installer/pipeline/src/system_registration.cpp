#include "pipeline/system_registration.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/build_settings.h"
#include "common/folder_tree.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/firewall.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/shell_folders.h"
#include "platform/shell_link.h"
#include "installer/install_error.h"
#include "installer/registry_view.h"

namespace installer {

namespace {

void RegWrite(win::HKEY root, const std::string& key, const std::string& name, win::DWORD type, const void* data,
              win::DWORD size) {
    win::HKEY handle = nullptr;
    // The open's result is not tested on its own: a key that could not be opened fails the write.
    // The 32-bit view (kProductRegistryView), where the 32-bit installers always wrote.
    win::RegCreateKeyExA(root, key.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                         win::KEY_ALL_ACCESS | kProductRegistryView, nullptr, &handle, nullptr);
    win::LSTATUS status = handle ? win::RegSetValueExA(handle, name.c_str(), 0, type,
                                                       static_cast<const win::BYTE*>(data), size)
                                 : win::ERROR_INVALID_HANDLE;
    if (handle) win::RegCloseKey(handle);
    if (status != win::ERROR_SUCCESS) throw InstallError("注册表值写入失败：" + key + "\\" + name);
}

// The upper-cased extension of a path, dot included ("" when there is none).
std::string UpperExtension(const std::string& path) {
    std::string name = win::paths::NameOf(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : win::text::UpperAscii(name.substr(dot));
}

// The folder part of a path with its trailing backslash ("D:\Kanvio\" for "D:\Kanvio\a.exe").
std::string FolderOf(const std::string& path) {
    std::string name = win::paths::NameOf(path);
    return path.substr(0, path.size() - name.size());
}

std::string SpecialFolder(int csidl) {
    std::optional<std::string> path = SpecialFolderPath(csidl);
    if (!path) throw InstallError("无法取得系统文件夹");
    return *path;
}

// The shortcuts go to the folder that every user of the PC sees (the product is installed for
// the whole machine, often by a deployment tool running as SYSTEM or by an administrator's
// account that nobody at the PC uses). Copies of the same names that earlier installs left in
// the running account's folder go, so that the account does not see each entry twice.
void PlaceShortcuts(const std::vector<PlannedShortcut>& shortcuts, int accountCsidl, ShortcutChanges* changes) {
    for (const PlannedShortcut& shortcut : shortcuts) {
        if (changes) changes->Remember(shortcut.link);
        CreateShortcut(shortcut.target, "", shortcut.link, "");
    }
    // An account without such a folder has no earlier copies to lose.
    std::string account;
    try {
        account = SpecialFolder(accountCsidl);
    } catch (const InstallError&) {
        return;
    }
    for (const PlannedShortcut& shortcut : shortcuts) {
        const std::string earlier = account + "\\" + win::paths::NameOf(shortcut.link);
        if (win::text::UpperAscii(earlier) == win::text::UpperAscii(shortcut.link) || !win::FileExists(earlier)) continue;
        if (changes) changes->Remember(earlier);
        // A copy that cannot go (read-only, held open: DeleteFileA fails with access denied or a
        // sharing violation) stays; the common shortcut is written already.
        win::DeleteFileA(earlier.c_str());
    }
}

// Two more values of the uninstall entry, read by deployment tools and the system's list of
// programs: the folder and its size in KiB. They come after the twelve values, and a failure
// is not an error of the registration (the entry is complete without them).
void WriteInstallSize(const std::string& dir) {
    try {
        RegWriteString(win::HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", dir);
        const std::uint64_t kib = (common::FolderTreeSize(dir) + 1023) / 1024;
        win::DWORD size = kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<win::DWORD>(kib);
        RegWrite(win::HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize", win::REG_DWORD, &size, sizeof size);
    } catch (const InstallError&) {
    }
}

// OLE for one shortcut, released however the shortcut ends.
class OleScope {
public:
    OleScope() { win::OleInitialize(nullptr); }
    ~OleScope() { win::OleUninitialize(); }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;
};

}  // namespace

std::optional<std::string> SpecialFolderPath(int csidl) {
    win::ITEMIDLIST* list = nullptr;
    if (win::FAILED(win::SHGetSpecialFolderLocation(nullptr, csidl, &list))) return std::nullopt;
    char path[win::MAX_PATH + 1] = {};
    const bool found = win::SHGetPathFromIDListA(list, path);
    win::CoTaskMemFree(list);
    return found ? std::string(path) : std::string();
}

std::string ProgramShortcutName(const InstallContext& context) { return context.FPackName + ".lnk"; }

std::string RemovalShortcutName(const InstallContext& context) { return "卸载" + context.FPackName + ".lnk"; }

void RegWriteString(win::HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    RegWrite(root, key, name, win::REG_SZ, value.c_str(), static_cast<win::DWORD>(value.size() + 1));
}

void RegWriteBool(win::HKEY root, const std::string& key, const std::string& name, bool value) {
    win::DWORD data = value ? 1 : 0;
    RegWrite(root, key, name, win::REG_DWORD, &data, sizeof data);
}

std::string RegReadString(win::HKEY root, const std::string& keyPath, const std::string& valueName) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(root, keyPath.c_str(), 0, win::KEY_READ | kProductRegistryView, &key) != win::ERROR_SUCCESS)
        return "";
    std::string result;
    win::DWORD type = 0, size = 0;
    if (win::RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS &&
        (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
        std::vector<win::BYTE> data(size + 1, 0);
        win::DWORD got = size;
        if (win::RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data.data(), &got) == win::ERROR_SUCCESS) {
            result.assign(reinterpret_cast<const char*>(data.data()), got);
            // The stored terminator (and anything a sloppy writer left after it) is not text.
            std::size_t nul = result.find('\0');
            if (nul != std::string::npos) result.resize(nul);
        }
    }
    win::RegCloseKey(key);
    return result;
}

void CreateShortcut(const std::string& target, const std::string& arguments, const std::string& link,
                    const std::string& description) {
    if (UpperExtension(link) != ".LNK") throw InstallError("快捷方式的扩展名必须是 'LNK'!");
    OleScope ole;
    win::IShellLinkA* shell = nullptr;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                                          win::IID_IShellLinkA, reinterpret_cast<void**>(&shell))))
        throw InstallError("无法创建快捷方式对象");
    win::IPersistFile* file = nullptr;
    if (win::FAILED(shell->QueryInterface(win::IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        shell->Release();
        throw InstallError("无法创建快捷方式对象");
    }
    shell->SetPath(target.c_str());
    shell->SetArguments(arguments.c_str());
    shell->SetWorkingDirectory(FolderOf(target).c_str());
    shell->SetDescription(description.c_str());
    std::u16string wide = win::text::GbkToUtf16(link);
    file->Save(wide.c_str(), win::FALSE);
    file->Release();
    shell->Release();
}

std::vector<PlannedShortcut> DesktopShortcuts(const InstallContext& context) {
    const std::string folder = SpecialFolder(win::CSIDL_COMMON_DESKTOPDIRECTORY);
    return {{folder + "\\" + ProgramShortcutName(context), context.InstallDir() + context.FAppName + ".exe"}};
}

std::vector<PlannedShortcut> StartMenuShortcuts(const InstallContext& context) {
    const std::string folder = SpecialFolder(win::CSIDL_COMMON_STARTMENU);
    return {{folder + "\\" + ProgramShortcutName(context), context.InstallDir() + context.FAppName + ".exe"},
            {folder + "\\" + RemovalShortcutName(context), context.InstallDir() + kRemovalProgramName}};
}

void CreateDesktopShortcut(const InstallContext& context, ShortcutChanges* changes) {
    PlaceShortcuts(DesktopShortcuts(context), win::CSIDL_DESKTOPDIRECTORY, changes);
}

void CreateStartMenuShortcuts(const InstallContext& context, ShortcutChanges* changes) {
    PlaceShortcuts(StartMenuShortcuts(context), win::CSIDL_STARTMENU, changes);
}

void AddFirewallException(const std::string& name, const std::string& path) {
    std::string extension = UpperExtension(path);
    if (extension != ".EXE" && extension != ".COM" && extension != ".ICD") return;
    try {
        win::FwAuthorizedApplication entry;
        entry.ProcessImageFileName = path;
        entry.Name = name;
        entry.Scope = win::NET_FW_SCOPE_ALL;
        entry.IpVersion = win::NET_FW_IP_VERSION_ANY;
        entry.Enabled = true;
        win::FwAuthorizedApplications().Add(entry);
    } catch (...) {
        // A firewall that cannot take the entry leaves the program without an exception; the
        // install goes on.
    }
}

InstallerFirewallException::InstallerFirewallException(std::string path) : path_(std::move(path)) {
    try {
        win::FwAuthorizedApplications().RemoveNamed(kName);
    } catch (...) {
    }
    AddFirewallException(kName, path_);
}

InstallerFirewallException::~InstallerFirewallException() {
    try {
        win::FwAuthorizedApplications().Remove(path_);
    } catch (...) {
    }
}

std::vector<ProductFirewallException> ProductFirewallExceptions(const std::string& dir) {
    return {
        {"VelmoraKanvio", dir + DbServiceName + ".exe"},
        {"VelmoraKanvio服务管理程序", dir + "VelmoraMySQL\\KvoMySQL.exe"},
        {"VelmoraKanvio数据库服务", dir + "VelmoraMySQL\\bin\\mysqld.exe"},
        {"VelmoraKanvio备份服务程序", dir + "Backstow.exe"},
        {"VelmoraKanvio在线安装程序", dir + "VelmoraInst.exe"},
        {"VelmoraKanvio卸载程序", dir + kRemovalProgramName},
        {"VelmoraKanvioFTP服务程序", dir + "Orlix\\Orlix.exe"},
    };
}

std::vector<PlannedRegistryValue> ProductRegistryValues(const InstallContext& context) {
    const std::string dir = context.InstallDir();
    // Quoted: an unquoted path with a blank lets Windows try "D:\Program.exe" and the like first.
    return {
        {kRunKey, kRunValueName, "\"" + dir + "VelmoraMySQL\\KvoMySQL.exe\""},
        {kUninstallKey, "DisplayName", "VelmoraKanvio诊所管家"},
        {kUninstallKey, "NoModify", "1", true},
        {kUninstallKey, "NoRepair", "1", true},
        {kUninstallKey, "UninstallString", "\"" + dir + kRemovalProgramName + "\""},
        {kUninstallKey, "Publisher", "广东Velmora医疗科技有限公司"},
        {kUninstallKey, "URLInfoAbout", settings::kWebAddress},
        {kUninstallKey, "HelpLink", settings::kWebAddress},
        {kUninstallKey, "Contact", "广东Velmora医疗 Kanvio客服"},
        {kUninstallKey, "DisplayVersion", context.FFileVersion},
        {kUninstallKey, "DisplayIcon", "\"" + dir + "Kanvio.exe\""},
        {kRootDirKey, kRootDirValueName, dir},
        // The removal command that deployment tools (and the package manager's uninstall) run
        // without a window; beside the twelve values, and required like them.
        {kUninstallKey, "QuietUninstallString", "\"" + dir + kRemovalProgramName + "\" /VERYSILENT"},
    };
}

void RegisterProduct(const InstallContext& context) {
    for (const ProductFirewallException& e : ProductFirewallExceptions(context.InstallDir()))
        AddFirewallException(e.name, e.program);
    for (const PlannedRegistryValue& v : ProductRegistryValues(context)) {
        if (v.dword) {
            RegWriteBool(win::HKEY_LOCAL_MACHINE, v.key, v.name, v.value == "1");
        } else {
            RegWriteString(win::HKEY_LOCAL_MACHINE, v.key, v.name, v.value);
        }
    }
    WriteInstallSize(context.InstallDir());
}

}  // namespace installer
