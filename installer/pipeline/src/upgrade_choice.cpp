// The choice between upgrading the installation found and installing afresh.
#include "dbservice/db_provisioning.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

namespace installer {

bool HoldsProductDatabase(const std::string& dir) {
    return win::FileExists(dir + "conf\\config.ini") &&
           !IsFolderEmpty(dir + "VelmoraMySQL\\data\\" + DbServiceName);
}

bool PreviousInstallation::HoldsProductDatabase() const { return installer::HoldsProductDatabase(context_.InstallDir()); }

void PreviousInstallation::DecideUpgrade() {
    if (DbServiceName.empty()) return;
    // The folder speaks for itself: an installation whose service was lost (a rollback cut short
    // after removing it) still holds the user's data, and only the user may decide to drop it.
    DecideUpgrade(FindDbService(DbServiceName) != 0 || HoldsProductDatabase());
}

void PreviousInstallation::DecideUpgrade(bool asksUpgrade) {
    if (DbServiceName.empty() || !asksUpgrade) return;
    if (ui_.ShowConfirmYesNoMsg(kUpgradeQuestion)) {
        context_.FUpgrade = true;
        return;
    }
    // Deleting the old data needs an explicit confirmation of the warning; anything else goes
    // back to the upgrade question.
    for (;;) {
        if (ui_.ShowConfirmMsg(kFreshInstallWarning)) {
            context_.FUpgrade = false;
            return;
        }
        if (ui_.ShowConfirmYesNoMsg(kUpgradeQuestion)) {
            context_.FUpgrade = true;
            return;
        }
    }
}

}  // namespace installer
