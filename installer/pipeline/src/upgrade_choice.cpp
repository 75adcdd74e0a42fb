// The choice between upgrading the installation found and installing afresh.
#include "dbservice/db_provisioning.h"
#include "pipeline/previous_installation.h"

namespace installer {

void PreviousInstallation::DecideUpgrade() {
    if (DbServiceName.empty() || FindDbService(DbServiceName) == 0) return;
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
