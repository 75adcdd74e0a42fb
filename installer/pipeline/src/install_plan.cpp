#include "pipeline/install_plan.h"

#include <exception>

#include "archive/zip_size.h"
#include "common/own_executable.h"
#include "dbservice/db_provisioning.h"
#include "dbservice/service_functions.h"
#include "dbupgrade/installation_database.h"
#include "installer/install_error.h"
#include "pipeline/free_space.h"
#include "pipeline/previous_installation.h"
#include "pipeline/smart_backup.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace installer {

namespace {

void PlanRegistration(const InstallContext& context, InstallPlan& plan) {
    // The special folders are the shell's to name; a shell that cannot name them fails the
    // shortcuts in the run as well, and the plan then lists none.
    try {
        plan.shortcuts = DesktopShortcuts(context);
        for (const PlannedShortcut& s : StartMenuShortcuts(context)) plan.shortcuts.push_back(s);
    } catch (const InstallError&) {
        plan.shortcuts.clear();
    }
    for (const ProductFirewallException& e : ProductFirewallExceptions(context.InstallDir()))
        plan.firewallExceptions.push_back({e.name, e.program});
    plan.registryValues = ProductRegistryValues(context);
}

void PlanDatabase(const InstallPlan& plan, PlannedDatabase& db) {
    db.serviceName = DbServiceName;
    if (DbServiceName.empty()) return;
    db.serviceState = FindDbService(DbServiceName);
    const std::string myIni = plan.installDir + "VelmoraMySQL\\my.ini";
    if (win::FileExists(myIni)) db.registeredPort = win::TIniFile(myIni).ReadString("mysqld", "port", "");
}

}  // namespace

TargetState TargetStateOf(const std::string& dir) {
    if (!win::DirectoryExists(dir) || IsFolderEmpty(dir)) return TargetState::Empty;
    return win::FileExists(dir + "conf\\config.ini") ? TargetState::Installation : TargetState::Foreign;
}

InstallPlan DecideInstallPlan(const InstallContext& context, const std::string& packageFile) {
    CheckServiceRegistry();
    InstallPlan plan;
    plan.installDir = context.InstallDir();
    plan.otherInstallation = OtherInstallationFolder(plan.installDir);
    plan.targetHoldsInstaller =
        FolderHolds(plan.installDir, common::OwnExecutablePath()) || FolderHolds(plan.installDir, packageFile);
    plan.target = TargetStateOf(plan.installDir);
    plan.asksUpgrade = !DbServiceName.empty() && (FindDbService(DbServiceName) != 0 ||
                                                  HoldsProductDatabase(plan.installDir));

    plan.programsToEnd = OldProgramsToEnd(context.FAppName);
    const bool removes = plan.target != TargetState::Installation;
    for (const std::string& name : {DbServiceName, std::string(kBackupServiceName), std::string(kFtpServiceName)})
        plan.services.push_back({name, GetServiceStatusText(name), removes});

    plan.backupSize = BackupSizeOf(plan.installDir);
    plan.backupFolder = BackupFolder(context.FInstallDrive);
    plan.backupFree = FreeBytesOnDriveOf(plan.backupFolder);
    plan.packagePresent = win::FileExists(packageFile);
    try {
        if (plan.packagePresent) plan.unpackedSize = archive::UnpackedSize(packageFile);
    } catch (const std::exception&) {
        // A package that cannot be read is the extraction's failure to report.
    }
    plan.installFree = FreeBytesOnDriveOf(plan.installDir);
    plan.spaceShortage = FreeSpaceShortage(context, packageFile);

    PlanDatabase(plan, plan.database);
    PlanRegistration(context, plan);
    return plan;
}

void ForecastDatabase(const InstallContext& context, InstallPlan& plan) {
    PlannedDatabase& db = plan.database;
    if (DbServiceName.empty()) return;
    db.portToUse = FindFreeDbPort();
    if (db.serviceState != 1) {
        db.levelUnknown = "the database server does not run (the run starts it only after the extraction)";
    } else if (!plan.otherInstallation.empty() || db.registeredPort.empty()) {
        db.levelUnknown = "the running database server is not this folder's";
    } else {
        db.scriptLevel = dbupgrade::ReadScriptLevel(context, &db.levelUnknown);
    }
}

}  // namespace installer
