#include "unattended/whatif_report.h"

#include <algorithm>
#include <optional>

#include "pipeline/free_space.h"
#include "pipeline/previous_installation.h"
#include "unattended/switch_answers.h"

namespace installer {

namespace {

std::string FreeText(const std::optional<std::uint64_t>& free) {
    return free ? MegabytesText(*free) + " free there" : std::string("free space unknown");
}

std::string ServiceStateText(int state) {
    switch (state) {
        case 0: return "not registered";
        case 1: return "registered, running";
        case 2: return "registered, stopped";
        default: return "registered, in another state";
    }
}

template <typename T, typename F>
std::string Joined(const std::vector<T>& items, F text) {
    std::string joined;
    for (const T& item : items) joined += (joined.empty() ? "" : "; ") + text(item);
    return joined.empty() ? "none" : joined;
}

// How the run into the plan's folder goes with the switches' answers: the kind of run, or the
// refusal and its exit code (the first that the run would meet).
class Decision {
public:
    Decision(const InstallPlan& plan, const SetupSwitches& switches, const InstallContext& context)
        : plan_(plan), switches_(switches), context_(context) {
        context_.FCleanTarget = plan.target != TargetState::Installation;
    }

    std::vector<std::string> lines;
    int exitCode = 0;
    bool keepsPort = false;  // an upgrade of an installation keeps the port of its my.ini
    std::optional<std::string> upgradeRefusal;

    void Refuse(int code, const std::string& why) {
        if (exitCode != 0) return;
        exitCode = code;
        lines.push_back("Refused (exit code " + std::to_string(code) + "): " + why);
    }

    void DecideKind() {
        SwitchAnswers answers(switches_, context_, nullptr);
        if (plan_.target != TargetState::Empty && !answers.ShowConfirmMsg(kContinueInstallQuestion)) {
            lines.push_back("Kind of run: into a folder of other files (no installation); /CONTINUE=yes would back "
                            "them up into the smart backup and empty the folder");
            Refuse(2, "the folder " + plan_.installDir + " is not empty and holds no installation");
            return;
        }
        std::string kind;
        if (plan_.asksUpgrade) {
            bool upgrade = false;
            try {
                upgrade = answers.ShowConfirmYesNoMsg(kUpgradeQuestion) ||
                          (!answers.ShowConfirmMsg(kFreshInstallWarning) && answers.ShowConfirmYesNoMsg(kUpgradeQuestion));
            } catch (const RunRefused& refused) {
                lines.push_back("Kind of run: fresh install over the existing installation, not confirmed");
                // The run asks only after the free-space check.
                upgradeRefusal = refused.what();
                return;
            }
            keepsPort = upgrade && plan_.target == TargetState::Installation;
            kind = upgrade ? "upgrade of the installation, the database is kept"
                           : "fresh install: the old database is deleted (the smart backup holds it)";
        } else if (plan_.target == TargetState::Installation) {
            kind = "over an earlier installation without a database";
        } else if (plan_.target == TargetState::Foreign) {
            kind = "into a folder of other files (/CONTINUE=yes): they are backed up into the smart backup, then "
                   "the folder is emptied";
        } else {
            kind = "new installation (the folder is empty or missing)";
        }
        lines.push_back("Kind of run: " + kind);
    }

private:
    const InstallPlan& plan_;
    const SetupSwitches& switches_;
    InstallContext context_;
};

}  // namespace

WhatIfReport DescribePlan(const InstallPlan& plan, const SetupSwitches& switches, const InstallContext& context,
                          const std::string& folderReason) {
    Decision d(plan, switches, context);
    d.lines.push_back("What-if: the plan of the run; nothing is changed");
    d.lines.push_back("Installation folder: " + plan.installDir + " (" + folderReason + ")");
    // The order of the refusals is the run's.
    if (!switches.upgrade && !switches.fresh && plan.database.serviceState != 0)
        d.Refuse(2, "/UPGRADE=no deletes the database of the existing installation and needs /FRESH to confirm it");
    if (!plan.otherInstallation.empty())
        d.Refuse(2, "the product's database service belongs to the installation in " + plan.otherInstallation +
                        " (/DIR=\"" + plan.otherInstallation.substr(0, plan.otherInstallation.size() - 1) +
                        "\" upgrades it there)");
    if (plan.targetHoldsInstaller)
        d.Refuse(3, "the folder " + plan.installDir + " holds the running installer or its package");
    if (d.exitCode == 0) d.DecideKind();

    std::vector<std::string> programs;  // once each: the main program may be listed under two names
    for (const OldProgram& program : plan.programsToEnd)
        if (std::find(programs.begin(), programs.end(), program.exeName) == programs.end()) programs.push_back(program.exeName);
    d.lines.push_back("Programs ended: " + Joined(programs, [](const std::string& name) { return name; }));
    d.lines.push_back("Services: " + Joined(plan.services, [](const PlannedService& s) {
                          return s.name + " (" + s.state + ") " + (s.remove ? "stopped and removed" : "stopped");
                      }));
    d.lines.push_back(plan.backupSize == 0
                          ? "Smart backup: none, the folder holds nothing to back up"
                          : "Smart backup: " + MegabytesText(plan.backupSize) + " of " + plan.installDir + " into " +
                                plan.backupFolder + " (" + FreeText(plan.backupFree) + ")");
    d.lines.push_back(plan.packagePresent ? "Extraction: " + MegabytesText(plan.unpackedSize) + " unpacked into " +
                                                plan.installDir + " (" + FreeText(plan.installFree) + ")"
                                          : "Extraction: the package is missing");
    d.lines.push_back(plan.spaceShortage ? "Free-space check: fails: " + *plan.spaceShortage
                                         : std::string("Free-space check: passes"));
    if (plan.spaceShortage) d.Refuse(3, "a drive has too little free space for the smart backup and the installation");
    if (d.upgradeRefusal) d.Refuse(2, *d.upgradeRefusal);
    if (!plan.packagePresent)
        d.Refuse(3, "the package is missing (the run would end the programs and stop the services first)");

    const PlannedDatabase& db = plan.database;
    d.lines.push_back("Database service " + db.serviceName + ": " + ServiceStateText(db.serviceState) +
                      (db.registeredPort.empty() ? "" : ", port " + db.registeredPort + " in my.ini"));
    std::string port;
    if (d.keepsPort && !db.registeredPort.empty()) {
        port = db.registeredPort + " (kept by the upgrade)";
    } else if (db.portToUse.empty()) {
        port = "none free from 3306 to 4000";
    } else {
        port = db.portToUse + " (the lowest free one now, for my.ini and conf\\config.ini; the run chooses it once the old services are stopped)";
    }
    d.lines.push_back("Database port: " + port);
    d.lines.push_back(db.scriptLevel ? "Script level: " + std::to_string(*db.scriptLevel) +
                                           " in the database; the scripts that would run are those above it in the "
                                           "package's script store, which is read only once it is unpacked"
                                     : "Script level: cannot be known without changing anything: " + db.levelUnknown);
    for (const PlannedShortcut& shortcut : plan.shortcuts)
        d.lines.push_back("Shortcut: " + shortcut.link + " -> " + shortcut.target);
    for (const PlannedFirewallException& exception : plan.firewallExceptions)
        d.lines.push_back("Firewall exception: " + exception.name + " = " + exception.program);
    for (const PlannedRegistryValue& value : plan.registryValues)
        d.lines.push_back("Registry value: HKLM\\" + value.key + "\\" + value.name + " = " + value.value);
    d.lines.push_back("Registry value: InstallLocation and EstimatedSize of the uninstall entry, after the extraction");
    d.lines.push_back(d.exitCode == 0 ? "Outcome: the run would go on and make these changes"
                                      : "Outcome: the run would end before any change");
    return {d.lines, d.exitCode};
}

}  // namespace installer
