// Making the installed product known to the system: shortcuts, firewall exceptions, the
// autorun value, the Add/Remove Programs entry and the "rootdir" value that the next start
// proposes as the installation folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/install_context.h"
#include "pipeline/install_plan.h"
#include "pipeline/shortcut_changes.h"
#include "platform/registry.h"

namespace installer {

// Where the registration writes (HKEY_LOCAL_MACHINE, the 32-bit view), for whoever removes it.
inline constexpr const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char kRunValueName[] = "KvoMySQL";
inline constexpr const char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家";
inline constexpr const char kRootDirKey[] = "SOFTWARE\\Velmora软件\\Kanvio\\InstDir";
inline constexpr const char kRootDirValueName[] = "rootdir";
// The removal program, at the top of the installation folder.
inline constexpr const char kRemovalProgramName[] = "Clearout.exe";

// One of the product's firewall exceptions: the name in the firewall's list and the program.
struct ProductFirewallException {
    const char* name;
    std::string program;
};

// The seven exceptions of an installation in dir (with its trailing backslash), in the order
// they are written.
std::vector<ProductFirewallException> ProductFirewallExceptions(const std::string& dir);

// Writes a REG_SZ value, creating the key and its parents. Raises InstallError when the value
// cannot be written.
void RegWriteString(win::HKEY root, const std::string& key, const std::string& name, const std::string& value);
// Writes a REG_DWORD 1 or 0; raises like RegWriteString.
void RegWriteBool(win::HKEY root, const std::string& key, const std::string& name, bool value);
// The string value in the product's registry view, or "" when the key or value is missing or
// the value is not a string.
std::string RegReadString(win::HKEY root, const std::string& keyPath, const std::string& valueName);

// Writes a shortcut to target (working folder: the target's folder). Raises InstallError when the
// link's extension is not ".lnk" in any letter case, or the shell-link object cannot be created.
void CreateShortcut(const std::string& target, const std::string& arguments, const std::string& link,
                    const std::string& description);

// The path of a shell folder (a CSIDL value) of the running account or of all users; nullopt
// when the system names no such folder.
std::optional<std::string> SpecialFolderPath(int csidl);

// The file names of the product's shortcuts: the program's (desktop and Start menu) and the
// removal's (Start menu).
std::string ProgramShortcutName(const InstallContext& context);
std::string RemovalShortcutName(const InstallContext& context);

// The desktop shortcut and the two Start-menu shortcuts of the installed product, in the common
// desktop (CSIDL_COMMON_DESKTOPDIRECTORY) and the common Start menu (CSIDL_COMMON_STARTMENU):
// what they are, and writing them. Writing removes files of the same names in the running
// account's desktop (CSIDL_DESKTOPDIRECTORY) and Start menu (CSIDL_STARTMENU), left by earlier
// installs. changes, when given, learns every file written or removed before it is, for the undo
// of the run. Raise like CreateShortcut, and InstallError when the system names no such folder.
std::vector<PlannedShortcut> DesktopShortcuts(const InstallContext& context);
std::vector<PlannedShortcut> StartMenuShortcuts(const InstallContext& context);
void CreateDesktopShortcut(const InstallContext& context, ShortcutChanges* changes = nullptr);
void CreateStartMenuShortcuts(const InstallContext& context, ShortcutChanges* changes = nullptr);

// Adds a firewall exception for a program (".exe", ".com" or ".icd" only); never raises.
void AddFirewallException(const std::string& name, const std::string& path);

// The running installer's own firewall exception, for as long as the run lasts. Each run starts
// from a new unpack folder, so the entries of earlier runs name programs that are gone: they are
// replaced (every entry of the name goes first), and the run's own goes when the run ends,
// whatever the outcome. Never raises.
class InstallerFirewallException {
public:
    static constexpr const char* kName = "VelmoraKanvio离线安装临时程序";
    explicit InstallerFirewallException(std::string path);
    ~InstallerFirewallException();
    InstallerFirewallException(const InstallerFirewallException&) = delete;
    InstallerFirewallException& operator=(const InstallerFirewallException&) = delete;

private:
    std::string path_;
};

// The product's registry values in the order written: the twelve values, then the uninstall
// entry's QuietUninstallString ("<InstallDir>Clearout.exe" /VERYSILENT).
std::vector<PlannedRegistryValue> ProductRegistryValues(const InstallContext& context);

// The seven firewall exceptions, then the registry values, in their fixed order. The first
// failed registry write raises InstallError and ends it. After them the uninstall entry's
// InstallLocation and EstimatedSize (KiB), whose failure raises nothing.
void RegisterProduct(const InstallContext& context);

}  // namespace installer
