// Making the installed product known to the system: shortcuts, firewall exceptions, the
// autorun value, the Add/Remove Programs entry and the "rootdir" value that the next start
// proposes as the installation folder.
#pragma once

#include <string>

#include <vector>

#include "installer/install_context.h"
#include "pipeline/install_plan.h"
#include "platform/registry.h"

namespace installer {

// Writes a REG_SZ value, creating the key and its parents. Raises InstallError when the value
// cannot be written.
void RegWriteString(win::HKEY root, const std::string& key, const std::string& name, const std::string& value);
// Writes a REG_DWORD 1 or 0; raises like RegWriteString.
void RegWriteBool(win::HKEY root, const std::string& key, const std::string& name, bool value);

// Writes a shortcut to target (working folder: the target's folder). Raises InstallError when the
// link's extension is not ".lnk" in any letter case, or the shell-link object cannot be created.
void CreateShortcut(const std::string& target, const std::string& arguments, const std::string& link,
                    const std::string& description);

// The desktop shortcut and the two Start-menu shortcuts of the installed product: what they
// are, and writing them.
std::vector<PlannedShortcut> DesktopShortcuts(const InstallContext& context);
std::vector<PlannedShortcut> StartMenuShortcuts(const InstallContext& context);
void CreateDesktopShortcut(const InstallContext& context);
void CreateStartMenuShortcuts(const InstallContext& context);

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

// The product's seven firewall exceptions and its twelve registry values, in the order written.
std::vector<PlannedFirewallException> ProductFirewallExceptions(const InstallContext& context);
std::vector<PlannedRegistryValue> ProductRegistryValues(const InstallContext& context);

// The seven firewall exceptions, then the twelve registry values, in their fixed order. The
// first failed registry write raises InstallError and ends it. After them the uninstall entry's
// InstallLocation and EstimatedSize (KiB), whose failure raises nothing.
void RegisterProduct(const InstallContext& context);

}  // namespace installer
