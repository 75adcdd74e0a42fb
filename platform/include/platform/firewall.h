// The firewall's list of authorized applications ("HNetCfg.FwMgr"
// LocalPolicy.CurrentProfile.AuthorizedApplications).
//
// Windows: the system's automation objects (src/win32/firewall.cpp), which later Windows turns
// into firewall rules. The stand-in keeps the list where Windows XP kept it in the registry: the
// key AuthorizedApplications\List below
// HKLM\SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\StandardProfile,
// one REG_SZ value per program, named by the program's path, with
// the data "<path>:<scope>:<Enabled|Disabled>:<name>".
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"

namespace win {

constexpr LONG NET_FW_SCOPE_ALL = 0;
constexpr LONG NET_FW_SCOPE_LOCAL_SUBNET = 1;
constexpr LONG NET_FW_IP_VERSION_V4 = 0;
constexpr LONG NET_FW_IP_VERSION_V6 = 1;
constexpr LONG NET_FW_IP_VERSION_ANY = 2;

// One entry, as the automation object "HNetCfg.FwAuthorizedApplication" holds it.
struct FwAuthorizedApplication {
    std::string ProcessImageFileName;
    std::string Name;
    LONG Scope = NET_FW_SCOPE_ALL;
    LONG IpVersion = NET_FW_IP_VERSION_ANY;
    bool Enabled = true;
};

// The current profile's authorized applications ("HNetCfg.FwMgr" LocalPolicy.CurrentProfile).
class FwAuthorizedApplications {
public:
    // Adds or replaces the entry of the program; an error code when the list cannot be written
    // (on Windows: the first failing step of creating the objects, setting the entry's
    // properties, reaching the collection and adding to it).
    HRESULT Add(const FwAuthorizedApplication& application);
    // Removes the entry of the program (a full path); S_OK also when it has none.
    HRESULT Remove(const std::string& processImageFileName);
    // Removes every entry of that name, whatever program it names (entries of earlier runs
    // whose programs lived in folders that are gone); S_OK also when there is none.
    HRESULT RemoveNamed(const std::string& name);
#ifndef _WIN32
    // The stand-in's list as stored.
    std::vector<FwAuthorizedApplication> Items() const;
#endif
};

#ifdef _WIN32
// Windows: where the automation objects come from (by default the class registered for the
// ProgID, asked for IDispatch). Tests put their own objects in; null restores the default.
// Returns the previous factory.
using AutomationObjectFactory = HRESULT (*)(const char16_t* progId, void** dispatch);
AutomationObjectFactory SetAutomationObjectFactory(AutomationObjectFactory factory);
#endif

}  // namespace win
