// The plan of an install run: what the run decides from the machine before its first change,
// as one value. DecideInstallPlan reads the registry, the services, the folders, the drives'
// free space and the package, and changes nothing (no file, key, service or database row); the
// install run decides its plan with it and carries the plan out, and the what-if report prints
// the same value. What only the user's answers decide (go on into a non-empty folder, upgrade
// or fresh install) is not in the plan: the plan says which question the run will ask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_context.h"
#include "pipeline/old_programs.h"

namespace installer {

// What the installation folder holds now.
enum class TargetState {
    Empty,         // missing or empty: a new installation
    Installation,  // holds conf\config.ini: the run installs over it (the question is asked)
    Foreign,       // other files only: installed into only when the user agrees; backed up, then emptied
};

// A product service the run stops (every run) and, into a folder that is no installation, removes.
struct PlannedService {
    std::string name;
    std::string state;  // the service manager's state text ("运行", "停止", "无法找到(…)服务")
    bool remove = false;
};

// A registry value the registration writes under HKEY_LOCAL_MACHINE (the 32-bit view).
struct PlannedRegistryValue {
    std::string key;
    std::string name;
    std::string value;  // a REG_DWORD as its decimal text
    bool dword = false;
};

struct PlannedShortcut {
    std::string link;    // the .lnk file
    std::string target;  // the program it starts
};

struct PlannedFirewallException {
    std::string name;
    std::string program;
};

// The database server as the run will find it.
struct PlannedDatabase {
    std::string serviceName;
    int serviceState = 0;         // FindDbService: 0 none, 1 running, 2 stopped, 3 other
    std::string registeredPort;   // [mysqld] port of the folder's my.ini, when it has one
    // Filled by ForecastDatabase only. The port a run that does not keep the registered one
    // would write (FindFreeDbPort now; the run chooses once the old services are stopped or
    // removed, and an upgrade of an installation keeps registeredPort); empty when every port is
    // taken.
    std::string portToUse;
    // The highest script serial recorded in the database, read from the installation's own
    // running server; nothing when it cannot be read without starting or changing anything, the
    // reason in levelUnknown.
    std::optional<int> scriptLevel;
    std::string levelUnknown;
};

struct InstallPlan {
    std::string installDir;         // with one trailing backslash
    // The installation that owns the product's database service, when it lies in another folder:
    // the run goes there (when the user agrees) or nowhere.
    std::string otherInstallation;
    // The folder holds the running installer or its package: refused.
    bool targetHoldsInstaller = false;
    TargetState target = TargetState::Empty;
    // The upgrade question is asked (the database service exists or the folder holds the
    // product's database).
    bool asksUpgrade = false;

    std::vector<OldProgram> programsToEnd;
    std::vector<PlannedService> services;

    std::uint64_t backupSize = 0;       // 0: nothing to back up
    std::string backupFolder;
    std::optional<std::uint64_t> backupFree;  // free bytes on the backup drive
    bool packagePresent = false;
    std::uint64_t unpackedSize = 0;
    std::optional<std::uint64_t> installFree;  // free bytes on the installation drive
    // The message of FreeSpaceShortage when a drive is short of space.
    std::optional<std::string> spaceShortage;

    PlannedDatabase database;

    std::vector<PlannedShortcut> shortcuts;
    std::vector<PlannedFirewallException> firewallExceptions;
    std::vector<PlannedRegistryValue> registryValues;
};

// What the folder (a Windows path with a trailing backslash) holds now.
TargetState TargetStateOf(const std::string& dir);

// The plan for the context's installation folder and the package. Changes nothing. Raises
// RegistryReadError when the registered services cannot be read.
InstallPlan DecideInstallPlan(const InstallContext& context, const std::string& packageFile);

// What the run will meet at the database, beyond what it decides by: the free port (probed:
// on Windows a probe of a closed port can take seconds) and the script level (one query to the
// installation's running server). Changes nothing; for a report, not for the run. Raises
// RegistryReadError like DecideInstallPlan.
void ForecastDatabase(const InstallContext& context, InstallPlan& plan);

}  // namespace installer
